// Replacing a file in one step: the new contents go to a file created beside the target, which is
// then moved over it, so that a reader finds the old file or the new one whole, never a part.
//
//                 POSIX                          Windows
// NewFile         open O_CREAT|O_EXCL, 0600      CreateFileA CREATE_NEW
// Finish          fsync, close                   FlushFileBuffers, CloseHandle
// ReplaceFile     rename                         MoveFileExA REPLACE_EXISTING|WRITE_THROUGH
// FolderLock      flock LOCK_EX on a lock file   LockFileEx exclusive on a lock file
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A file this process created and so owns alone: creation fails when the path exists. Closed on
// destruction, and then removed unless Finish was called.
class NewFile {
 public:
  NewFile() = default;
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Creates path for writing, readable by its owner only where the system has modes. False with
  // the reason when it cannot; *exists (when given) then tells whether the path was taken.
  bool Create(const std::string& path, std::string& reason, bool* exists = nullptr);

  bool IsOpen() const { return handle_ != kNoHandle; }
  const std::string& Path() const { return path_; }

  // Writes all the bytes; false with the reason.
  bool Write(std::string_view bytes, std::string& reason);

  // Puts the bytes on disk and closes the file, which is then kept; false with the reason.
  bool Finish(std::string& reason);

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  void CloseAndRemove();

  std::string path_;
  std::intptr_t handle_ = kNoHandle;  // a file descriptor, or a Windows HANDLE
  bool finished_ = false;
};

// Moves source over target (replacing it) in one step, within one folder; false with the reason.
bool ReplaceFile(const std::string& source, const std::string& target, std::string& reason);

// Removes a file; false when it could not be removed (a missing file counts as removed).
bool RemoveFile(const std::string& path);

// Writes bytes as the whole new contents of target: into a new file beside it (target with a
// suffix of its own), then moved over it. On failure the target is as it was and the new file is
// gone; false with the reason.
bool WriteFileReplacing(const std::string& target, std::string_view bytes, std::string& reason);

// An exclusive lock on the file lockPath (created when missing, left in place), held from Acquire
// until destruction; one holder at a time across processes, others wait in Acquire.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool Acquire(const std::string& lockPath, std::string& reason);

 private:
  std::intptr_t handle_ = -1;
};

}  // namespace platform
