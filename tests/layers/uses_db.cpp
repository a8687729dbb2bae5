// Compiled by the layer checks of tests/CMakeLists.txt: compiles only where db/ may be used.
#include "db/db_base.h"

int LayerCheckUsesDb() { return 0; }
