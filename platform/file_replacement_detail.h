// What platform/file_replacement.cpp (shared by every system) and each system's
// file_replacement.cpp (platform/posix/, platform/windows/) give each other: the interrupt
// clean-up's bookkeeping, and the few system calls it and the folder lock need. The clean-up
// parts may run in a signal handler or a console control handler: fixed storage, no allocation.
#pragma once

#include <cstdint>

namespace platform::file_replacement_detail {

// Shared. Called by the system's handler: waits for the interrupt holds to end, lets files
// still being created come into being (bounded), then removes every registered file. New
// registrations wait for the end from here on.
void RemoveRegisteredFiles();

// Shared. Counts the interrupt holds that live (change +1 or -1); the system's InterruptHold
// calls it after blocking its signals and before unblocking them.
void CountInterruptHold(int change);

// Per system: removes the file at path; waits about a tenth of a millisecond; waits until the
// process ends; releases a folder lock's handle.
void RemovePath(const char* path);
void WaitBriefly();
[[noreturn]] void WaitForEnd();
void CloseLockHandle(std::intptr_t handle);

}  // namespace platform::file_replacement_detail
