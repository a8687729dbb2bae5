#include "app/driver.h"

int main(int argc, char** argv) { return RunVtlDataQuery(argc, argv); }
