// Checks of the Windows platform files that the end-to-end runs under wine do not reach: the
// file replacement calls and the folder lock. Run by scripts/test_windows; prints one line per
// check and exits 1 when one fails.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/file_replace.h"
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

  Check(platform::kPathSeparator == '\\', "the path separator is the backslash");

  Write(dir + "\\taken", "old");
  {
    platform::NewFile file;
    bool exists = false;
    Check(!file.Create(dir + "\\taken", reason, &exists) && exists,
          "NewFile refuses a path that exists");
  }
  Check(Read(dir + "\\taken") == "old", "the existing file is left alone");
  {
    platform::NewFile file;
    Check(file.Create(dir + "\\dropped", reason) && file.Write("half", reason),
          "NewFile creates and writes a new file");
  }
  Check(GetFileAttributesA((dir + "\\dropped").c_str()) == INVALID_FILE_ATTRIBUTES,
        "a NewFile that was not finished is removed");

  Write(dir + "\\report.csv", "old contents, longer than the new");
  Check(platform::WriteFileReplacing(dir + "\\report.csv", "new\r\n", reason),
        "WriteFileReplacing replaces an existing file");
  Check(Read(dir + "\\report.csv") == "new\r\n", "the replaced file holds the new bytes only");
  Check(CountFiles(dir) == 2, "no temporary file is left beside it");
  Check(!platform::WriteFileReplacing(dir + "\\missing\\report.csv", "new", reason) &&
            !reason.empty(),
        "a missing folder fails with a reason");

  std::string lockPath = dir + "\\.lock";
  {
    platform::FolderLock lock;
    Check(lock.Acquire(lockPath, reason), "FolderLock takes the lock");
    Check(!OthersCanLock(lockPath), "others cannot lock while it is held");
  }
  Check(OthersCanLock(lockPath), "others can lock once it ends");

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
