// What it takes to replace a file whole or not at all: a new file that nothing else can be
// behind, a move over the old one in one step, a lock that makes writers of a folder take
// turns, and the removal of unfinished files when the process is interrupted. On failure the
// functions leave the system's reason in errno. The POSIX calls are in platform/posix/, the
// Windows calls in platform/windows/; the interrupt clean-up's bookkeeping is shared.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace platform {

// Creates path as a new file and opens it as a binary output stream. Fails when anything of
// that name exists, a symbolic link included, so that nothing planted there is written
// through. The file gets the permissions of any newly created file, or with ownerOnly those
// that let its owner alone read and write it (where the system has file modes).
std::FILE* CreateExclusiveFile(const std::string& path, bool ownerOnly = false);

// The number of the group of users named name; false, with the system's reason when it gives
// one, when there is no such group (always, where files have no owning group).
bool FindUserGroup(const std::string& name, long& group, std::string& reason);

// Gives file to group and lets the group read it (mode 0640); false with errno on failure.
bool LetGroupRead(std::FILE* file, long group);

// Writes the stream's buffer out and waits until the file's contents are on the disk.
bool SyncFile(std::FILE* file);

// Moves the file from to the name to in one step; a file of that name is replaced, a link of
// that name is replaced itself (never what it points to).
bool ReplaceFile(const std::string& from, const std::string& to);

bool RemoveFile(const std::string& path);

// Number of the running process.
long CurrentProcessNumber();

// An exclusive advisory lock on a folder, held while the object lives. Processes that lock the
// same folder take turns; within one process the lock is taken once, by the driver. POSIX locks
// the folder itself; Windows cannot lock a folder and locks the hidden file kFolderLockName in
// it, which stays there.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool IsHeld() const { return handle_ >= 0; }

 private:
  friend FolderLock LockFolder(const std::string&, const std::function<void()>&);
  std::intptr_t handle_ = -1;  // a file descriptor, or a Windows HANDLE
};

inline constexpr const char* kFolderLockName = ".vtl-lock";

// Locks folder. When another process holds the lock, calls onWait once and waits for it. The
// result is not held when the folder cannot be opened or locked.
FolderLock LockFolder(const std::string& folder, const std::function<void()>& onWait);

// From here on SIGINT, SIGTERM and SIGHUP (or their equivalents) remove every file registered
// below before the process ends as the signal would have ended it.
void InstallInterruptCleanup();

// Registers path for removal on an interrupt, before the file is created; returns the slot to
// release, or -1 when every slot is taken or the path is too long (the file is then left
// behind). Call FileCreationDone once the attempt to create the file has returned, whatever
// its result: until then an interrupt on another thread waits for the file to exist.
int RegisterInterruptCleanup(const std::string& path);
void FileCreationDone();

// Forgets the path of slot (-1 is ignored).
void ReleaseInterruptCleanup(int slot);

}  // namespace platform
