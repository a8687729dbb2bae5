// Compiled by the layer checks of tests/CMakeLists.txt: compiles only where reports/ may be used.
#include "reports/report_names.h"

int LayerCheckUsesReports() { return 0; }
