// Compiled by the layer checks of tests/CMakeLists.txt: compiles only where app/ may be used.
#include "app/driver.h"

int LayerCheckUsesApp() { return 0; }
