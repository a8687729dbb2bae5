#include "app/driver.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  platform::OpenMissingStandardStreams();
  return RunVtlDataQuery(argc, argv);
}
