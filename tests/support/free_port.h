// A local TCP port on which nothing listens, for tests of connections that must be refused.
#pragma once

// Taken from the system, then given back; 0 when none could be had.
int FreePort();
