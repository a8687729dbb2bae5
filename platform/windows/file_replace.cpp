/*
 * Writes a file's new contents under a temporary name beside it and moves them over the old name,
 * and locks a folder through a lock file. WriteFileReplacing sets the order: NewFile::Create takes
 * a fresh name, Write and Finish put the bytes on disk and mark the file kept, then ReplaceFile
 * moves it over the target. A NewFile destroyed or recreated before Finish deletes what it made.
 */
#include "platform/file_replace.h"

#include <windows.h>

#include <atomic>

#include "platform/windows/windows_error.h"

namespace platform {
namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::string LastErrorText() { return WindowsErrorText(GetLastError()); }

}  // namespace

NewFile::~NewFile() { CloseAndRemove(); }

// Run by the destructor and by Create, so an unfinished file is deleted; a finished one stays
// where it is.
void NewFile::CloseAndRemove() {
  if (handle_ != kNoHandle) CloseHandle(AsHandle(handle_));
  handle_ = kNoHandle;
  if (!path_.empty() && !finished_) DeleteFileA(path_.c_str());
  path_.clear();
}

bool NewFile::Create(const std::string& path, std::string& reason, bool* exists) {
  CloseAndRemove();
  finished_ = false;
  // CREATE_NEW fails when the path exists; no sharing while it is written.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // True only for a name clash, which lets WriteFileReplacing try another name; false for any
    // other failure.
    if (exists != nullptr) *exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    reason = WindowsErrorText(error);
    return false;
  }
  if (exists != nullptr) *exists = false;
  path_ = path;
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return true;
}

bool NewFile::Write(std::string_view bytes, std::string& reason) {
  if (!IsOpen()) {
    reason = "the file is not open";
    return false;
  }
  while (!bytes.empty()) {
    // WriteFile takes a DWORD count, so large buffers go in pieces of at most 1 GiB: 3 GiB takes
    // three calls.
    DWORD chunk = bytes.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(AsHandle(handle_), bytes.data(), chunk, &written, nullptr)) {
      reason = LastErrorText();
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

bool NewFile::Finish(std::string& reason) {
  if (!IsOpen()) {
    reason = "the file is not open";
    return false;
  }
  HANDLE file = AsHandle(handle_);
  // The handle is given up first, so it is closed even when the flush fails; finished_ then stays
  // false and the file is deleted later. A flush error wins over a close error in reason.
  handle_ = kNoHandle;
  bool flushed = FlushFileBuffers(file) != FALSE;
  if (!flushed) reason = LastErrorText();
  bool closed = CloseHandle(file) != FALSE;
  if (flushed && !closed) reason = LastErrorText();
  if (!flushed || !closed) return false;
  finished_ = true;
  return true;
}

bool ReplaceFile(const std::string& source, const std::string& target, std::string& reason) {
  if (MoveFileExA(source.c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  reason = LastErrorText();
  return false;
}

bool RemoveFile(const std::string& path) {
  if (DeleteFileA(path.c_str())) return true;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool WriteFileReplacing(const std::string& target, std::string_view bytes, std::string& reason) {
  static std::atomic<unsigned> counter{0};
  NewFile file;
  bool exists = true;
  // Names such as target.1234-0.tmp, the counter shared by all calls; the loop stops at the first
  // name created or at a failure that is no clash.
  for (int attempt = 0; attempt < 100 && exists; ++attempt) {
    std::string path = target + "." + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(counter++) + ".tmp";
    if (!file.Create(path, reason, &exists) && !exists) return false;
  }
  // All 100 names clashed; reason holds the last clash.
  if (!file.IsOpen()) return false;
  std::string temporary = file.Path();
  if (!file.Write(bytes, reason) || !file.Finish(reason)) return false;
  // Finish marked the file kept, so a failed move must delete it here; a failed write or finish
  // leaves that to the destructor.
  if (!ReplaceFile(temporary, target, reason)) {
    RemoveFile(temporary);
    return false;
  }
  return true;
}

FolderLock::~FolderLock() {
  if (handle_ == -1) return;
  OVERLAPPED whole {};
  UnlockFileEx(AsHandle(handle_), 0, MAXDWORD, MAXDWORD, &whole);
  CloseHandle(AsHandle(handle_));
}

bool FolderLock::Acquire(const std::string& lockPath, std::string& reason) {
  // Others may open the lock file too; the lock, not the sharing mode, keeps them out.
  HANDLE file = CreateFileA(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    reason = LastErrorText();
    return false;
  }
  OVERLAPPED whole {};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    reason = LastErrorText();
    CloseHandle(file);
    return false;
  }
  // A lock already held is dropped only once the new one is taken, so a failed Acquire keeps it.
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return true;
}

}  // namespace platform
