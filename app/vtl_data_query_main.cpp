/*
 * Opens any missing standard streams and runs the tool on UTF-8 arguments, returning its exit
 * status.
 */
#include "app/driver.h"
#include "platform/command_line.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  platform::OpenMissingStandardStreams();
  platform::ReturnFreedLargeBlocks();
  platform::Utf8Arguments arguments(argc, argv);
  return RunVtlDataQuery(arguments.count(), arguments.values());
}
