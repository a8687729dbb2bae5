// Compiled by the layer checks of tests/CMakeLists.txt: compiles only where counting/ may be
// used.
#include "counting/weekly_usage_counter.h"

int LayerCheckUsesCounting() { return 0; }
