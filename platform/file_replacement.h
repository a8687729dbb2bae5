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

// Creates path as a new folder for the files that a library writes by their names (the parts
// of a workbook): fails, with errno, when anything of that name exists, a link included. Where
// the system has file modes only its owner may enter it, so that nothing can be planted in it
// for the library to write through; on Windows it takes its parent's access rules.
bool CreatePrivateFolder(const std::string& path);

// The number of the group of users named name; false, with the system's reason when it gives
// one, when there is no such group (always, where files have no owning group).
bool FindUserGroup(const std::string& name, long& group, std::string& reason);

// Gives file to group and lets the group read it (mode 0640); false with errno on failure.
bool LetGroupRead(std::FILE* file, long group);

// Writes the stream's buffer out and waits until the file's contents are on the disk.
bool SyncFile(std::FILE* file);

// Asks the system to start putting the bytes of file from offset on (length of them; 0: to its
// end), written through its flushed stream, on the disk now, without waiting: the sync that
// follows later then has less left to wait for. Where the system has no such request, nothing
// happens.
void StartWritingBack(std::FILE* file, std::uint64_t offset, std::uint64_t length);

// Waits until the contents of the closed file at path are on the disk; false with errno. Files
// synced on several threads at once share the file system's journal commits, where one after
// the other each waits for its own.
bool SyncClosedFile(const std::string& path);

// Moves the file from to the name to in one step; a file of that name is replaced, a link of
// that name is replaced itself (never what it points to).
bool ReplaceFile(const std::string& from, const std::string& to);

bool RemoveFile(const std::string& path);

// Gives the new file at replacement, before it is moved over replaced, the permissions (read,
// write and run bits), the owner and the group of the file at replaced, as far as the process
// may set them, so that a report its administrator made private stays private. Nothing when
// replaced is not a file, or on Windows, where the move itself keeps the replaced file's
// attributes and access rules.
void KeepAccessOfReplaced(const std::string& replaced, const std::string& replacement);

// A move tells whether it was made only when it is made; a set of moves that must all be made
// or none looks first whether each can be. True when nothing is at path, or a file or a link
// that a move may replace; false with errno otherwise (EISDIR for a folder; on Windows also
// for a read-only file, or one that a program holds open without letting it be replaced).
bool CanReplaceFile(const std::string& path);

// Waits until the names moved into folder, or removed from it, are on the disk; false with
// errno, EACCES for a folder that its user may not read, which cannot be opened to be synced.
// (On Windows every move is written through, and there is nothing to wait for.)
bool SyncFolder(const std::string& folder);

// Number of the running process.
long CurrentProcessNumber();

// An exclusive advisory lock on a folder, held while the object lives. Processes that lock the
// same folder take turns; within one process the lock is taken once, by the driver. POSIX locks
// the folder itself, or the file kFolderLockName in it where the folder may be written into but
// not read; Windows cannot lock a folder and locks the hidden file kFolderLockName in it, which
// stays there.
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

// Registers the series of files stem + "0", stem + "1", ... for removal on an interrupt, in one
// slot however many files it grows to; returns the slot, or -1 as RegisterInterruptCleanup does.
int RegisterInterruptCleanupSeries(const std::string& stem);

// Makes the series of slot hold count files, before the file numbered count - 1 is created;
// call FileCreationDone once the attempt to create it has returned. (With slot -1 the file is
// left behind on an interrupt.)
void GrowInterruptCleanupSeries(int slot, unsigned long count);

// Forgets the path or series of slot (-1 is ignored).
void ReleaseInterruptCleanup(int slot);

// Holds interrupts back while it lives, on the thread that made it: one that comes meanwhile
// removes the registered files and ends the process once the last hold has ended, so that a
// set of moves is made whole. For a few quick steps only.
class InterruptHold {
 public:
  InterruptHold();
  ~InterruptHold();
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;

 private:
  unsigned blocked_ = 0;  // POSIX: the signals this hold blocked, one bit each
};

}  // namespace platform
