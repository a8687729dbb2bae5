// Checks of the Windows platform files that the end-to-end runs under wine do not reach: the
// file replacement calls and the look before a set of moves, the folder lock and the
// interrupt clean-up's registration. Run by scripts/test_windows; prints one line per
// check and exits 1 when one fails.
#include <windows.h>
// windows.h spells its ReplaceFile as a macro for ReplaceFileA; ours is another function.
#undef ReplaceFile

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "platform/file_replacement.h"
#include "platform/platform.h"

namespace {

int failures = 0;

void Check(bool passed, const char* what) {
  std::printf("%s %s\n", passed ? "ok  " : "FAIL", what);
  if (!passed) ++failures;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

int CountFiles(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) ++count;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return count;
}

bool OthersCanLock(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED whole {};
  bool locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                           MAXDWORD, &whole) != FALSE;
  if (locked) UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
  CloseHandle(file);
  return locked;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vtl_windows_checks EMPTY_FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::string reason;
  platform::InstallInterruptCleanup();

  Check(platform::kPathSeparator == '\\', "the path separator is the backslash");

  Write(dir + "\\taken", "old");
  errno = 0;
  Check(platform::CreateExclusiveFile(dir + "\\taken") == nullptr && errno == EEXIST,
        "CreateExclusiveFile refuses a path that exists, with EEXIST");
  Check(Read(dir + "\\taken") == "old", "the existing file is left alone");

  std::FILE* file = platform::CreateExclusiveFile(dir + "\\new.tmp");
  Check(file != nullptr, "CreateExclusiveFile creates a new file");
  if (file != nullptr) {
    // Binary: a line feed stays one byte.
    Check(std::fputs("new\r\n\n", file) >= 0 && platform::SyncFile(file),
          "SyncFile writes the buffer out and flushes the file");
    std::fclose(file);
  }
  Write(dir + "\\report.csv", "old contents, longer than the new");
  Check(platform::ReplaceFile(dir + "\\new.tmp", dir + "\\report.csv"),
        "ReplaceFile moves a file over an existing one");
  Check(Read(dir + "\\report.csv") == "new\r\n\n", "the replaced file holds the new bytes only");
  Check(CountFiles(dir) == 2, "nothing else is left beside it");
  errno = 0;
  Check(!platform::ReplaceFile(dir + "\\missing.tmp", dir + "\\report.csv") && errno == ENOENT &&
            Read(dir + "\\report.csv") == "new\r\n\n",
        "a failed move leaves the target and says ENOENT");
  Check(platform::RemoveFile(dir + "\\taken") && !platform::RemoveFile(dir + "\\taken"),
        "RemoveFile removes a file, and fails on a missing one");

  std::string lockPath = dir + "\\" + platform::kFolderLockName;
  {
    bool waited = false;
    platform::FolderLock lock = platform::LockFolder(dir, [&waited] { waited = true; });
    Check(lock.IsHeld() && !waited, "LockFolder takes a free folder's lock without waiting");
    Check((GetFileAttributesA(lockPath.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0,
          "the lock file is hidden");
    Check(!OthersCanLock(lockPath), "others cannot lock while it is held");
    platform::FolderLock moved = std::move(lock);
    Check(moved.IsHeld() && !lock.IsHeld() && !OthersCanLock(lockPath),
          "a moved lock is still held, once");
  }
  Check(OthersCanLock(lockPath), "others can lock once it ends");
  Check(!platform::LockFolder(dir + "\\missing", nullptr).IsHeld(),
        "a missing folder cannot be locked");

  int slot = platform::RegisterInterruptCleanup(dir + "\\report.csv");
  platform::FileCreationDone();
  Check(slot >= 0, "RegisterInterruptCleanup gives a slot");
  platform::ReleaseInterruptCleanup(slot);
  slot = platform::RegisterInterruptCleanupSeries(dir + "\\set-");
  platform::GrowInterruptCleanupSeries(slot, 1);
  platform::FileCreationDone();
  Check(slot >= 0, "RegisterInterruptCleanupSeries gives a slot");
  platform::ReleaseInterruptCleanup(slot);
  {
    platform::InterruptHold hold;  // nothing to see without an interrupt: it must build and end
  }

  // What a set of moves looks at before the first one.
  Check(platform::CanReplaceFile(dir + "\\report.csv"), "CanReplaceFile: a file can be replaced");
  Check(platform::CanReplaceFile(dir + "\\not there.csv"), "CanReplaceFile: so can no file");
  CreateDirectoryA((dir + "\\folder.csv").c_str(), nullptr);
  errno = 0;
  Check(!platform::CanReplaceFile(dir + "\\folder.csv") && errno == EISDIR,
        "CanReplaceFile: a folder cannot, with EISDIR");
  {
    // As a spreadsheet program holds a file it shows: others may read, not delete.
    HANDLE held = CreateFileA((dir + "\\report.csv").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    errno = 0;
    Check(held != INVALID_HANDLE_VALUE && !platform::CanReplaceFile(dir + "\\report.csv") &&
              errno == EACCES,
          "CanReplaceFile: a file held open without shared deletion cannot, with EACCES");
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  }
  Check(platform::CanReplaceFile(dir + "\\report.csv"),
        "CanReplaceFile: once it is let go, it can");
  SetFileAttributesA((dir + "\\report.csv").c_str(), FILE_ATTRIBUTE_READONLY);
  errno = 0;
  Check(!platform::CanReplaceFile(dir + "\\report.csv") && errno == EACCES,
        "CanReplaceFile: a read-only file cannot, with EACCES");
  SetFileAttributesA((dir + "\\report.csv").c_str(), FILE_ATTRIBUTE_NORMAL);
  Check(platform::SyncFolder(dir), "SyncFolder has nothing to wait for");

  std::string nested = dir + "\\a\\b\\Report";
  Check(platform::CreateDirectoryWithParents(nested, &reason) &&
            platform::IsExistingDirectory(nested),
        "SHCreateDirectoryExA creates a folder with its parents");
  Check(!platform::IsExistingDirectory(dir + "\\report.csv"), "a file is not a folder");

  std::string exe = platform::GetExecutablePath();
  Check(exe.size() > 4 && exe.substr(exe.size() - 4) == ".exe" && exe.find('\\') != std::string::npos,
        "GetModuleFileNameA gives the executable's full path");

  return failures == 0 ? 0 : 1;
}
