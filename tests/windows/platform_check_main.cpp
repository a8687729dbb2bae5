// Checks of the Windows platform files that the end-to-end runs under wine do not reach: the
// file replacement calls and the look before a set of moves, the folder lock and the
// interrupt clean-up's registration, and the wide calls behind every text that crosses to
// Windows: UTF-8 here, UTF-16 as Windows stores it. Run by scripts/test_windows with an empty
// folder whose name holds letters of no single code page; prints one line per check and exits 1
// when one fails. With --hold FILE it holds FILE open as a spreadsheet program does (others may
// read it, not replace it) until its standard input ends, for the end-to-end runs.
// Before platform/registry.h, whose constants windows.h would hide.
#include "platform/windows/windows_before_registry.h"
// windows.h spells its ReplaceFile as a macro for ReplaceFileA; ours is another function.
#undef ReplaceFile

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/command_line.h"
#include "platform/console_output.h"
#include "platform/file_replacement.h"
#include "platform/file_replacement_detail.h"
#include "platform/platform.h"
#include "platform/profile_file.h"
#include "platform/registry.h"
#include "platform/replacing_file.h"
#include "platform/text_encoding.h"

namespace {

int failures = 0;

// Prints "ok" padded to the width of "FAIL", so every description starts in the same column. A
// failure is counted and the run goes on to the later checks.
void Check(bool passed, const char* what) {
  std::printf("%s %s\n", passed ? "ok  " : "FAIL", what);
  if (!passed) ++failures;
}

// Converts with the Windows call itself, not with the platform code under test, so a check built
// on it does not lean on that code's own conversion. The first call has no buffer and returns the
// count of UTF-16 units; the second call fills a string of that size. An empty input gives an
// empty string.
std::wstring Wide(const std::string& utf8) {
  int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string Read(const std::string& path) {
  // Opens the file by its UTF-16 name. A file that cannot be opened reads as an empty string,
  // which no check expects.
  std::ifstream in(std::filesystem::path(Wide(path)), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Truncates an existing file, so a shorter text leaves no tail of the old one. Returns whether the
// stream is still good after the write.
bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(std::filesystem::path(Wide(path)), std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

// Counts plain files only, since ".", ".." and every subfolder carry the directory attribute.
// Returns -1 when the folder cannot be searched. After the first ReplaceFile checks in main, the
// folder holds "taken" and "report.csv", so 2 there means no temporary was left.
int CountFiles(const std::string& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Wide(folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) ++count;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return count;
}

bool OthersCanLock(const std::string& path) {
  // Opens with every share mode, so that only a byte-range lock can make it fail, not a sharing
  // conflict. It then asks for an exclusive lock over the whole range without waiting and lets it
  // go at once. A file that cannot be opened also counts as not lockable.
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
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

// The name of the one entry of folder that Windows lists, as UTF-16.
std::wstring OnlyEntryOf(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return L"";
  std::wstring name;
  do {
    std::wstring entry = found.cFileName;
    // Any second entry turns the result into "(more than one)", so a stray file or folder fails
    // the comparison instead of being missed.
    if (entry != L"." && entry != L"..") name = name.empty() ? entry : L"(more than one)";
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return name;
}

// Letters of French, Czech and Chinese: no 8-bit code page holds them all.
const std::string kName = "École Škola 北京第一中学";
// The same letters as a wide literal. The compiler makes it, not a conversion at run time, so
// comparing with it tests the conversion of kName on its own.
const std::wstring kWideName = L"École Škola 北京第一中学";

// Works under dir\names and leaves the working folder set to the folder named by kName when it
// returns.
void CheckWideCalls(const std::string& dir) {
  std::wstring wideDir = Wide(dir);
  // dir reached main through Utf8Arguments, so this fails if any of its letters were lost on the
  // way in.
  Check(GetFileAttributesW(wideDir.c_str()) != INVALID_FILE_ATTRIBUTES &&
            platform::IsExistingDirectory(dir),
        "the folder named on the command line arrives with all its letters");

  std::string names = dir + "\\names";
  // Makes two levels at once. Each level's name is then read back from Windows in UTF-16 and
  // compared with the wide literal, not with a converted string.
  Check(platform::CreateDirectoryWithParents(names + "\\" + kName + "\\Rapports élèves") &&
            OnlyEntryOf(wideDir + L"\\names") == kWideName &&
            OnlyEntryOf(wideDir + L"\\names\\" + kWideName) == L"Rapports élèves",
        "CreateDirectoryWithParents makes folders of the UTF-16 names");
  std::string folder = names + "\\" + kName;
  std::wstring wideFolder = wideDir + L"\\names\\" + kWideName;
  std::FILE* file = platform::CreateExclusiveFile(folder + "\\" + kName + ".tmp");
  // The && chain closes the file only when it was created and written, so a null file is never
  // passed to fclose.
  bool written = file != nullptr && platform::WriteText(file, kName) && std::fclose(file) == 0;
  Check(written && GetFileAttributesW((wideFolder + L"\\" + kWideName + L".tmp").c_str()) !=
                       INVALID_FILE_ATTRIBUTES,
        "CreateExclusiveFile creates the file of the UTF-16 name");
  std::string bytes;
  // Equality with kName shows that the bytes were not converted to UTF-16, either on the way out
  // or on the way back.
  Check(platform::ReadWholeFile(folder + "\\" + kName + ".tmp", bytes) && bytes == kName,
        "WriteText writes UTF-8 bytes to a file, and ReadWholeFile reads them back");
  // The target does not exist yet, so this is a plain move, and afterwards the .tmp name must be
  // gone.
  Check(platform::ReplaceFile(folder + "\\" + kName + ".tmp", folder + "\\" + kName + ".csv") &&
            GetFileAttributesW((wideFolder + L"\\" + kWideName + L".csv").c_str()) !=
                INVALID_FILE_ATTRIBUTES &&
            platform::PathExists(folder + "\\" + kName + ".csv") &&
            !platform::PathExists(folder + "\\" + kName + ".tmp"),
        "ReplaceFile moves to the UTF-16 name");
  {
    // The block ends the lock before the listing and the removal below.
    platform::FolderLock lock = platform::LockFolder(folder, nullptr);
    Check(lock.IsHeld() && !OthersCanLock(folder + "\\" + platform::kFolderLockName),
          "LockFolder locks a folder of a name in no code page");
  }
  bool listed = false;
  std::error_code error;
  // The error_code overloads end the loop on failure instead of throwing. listed then stays false,
  // so the check reports the failure.
  for (std::filesystem::directory_iterator entries(platform::FileSystemPath(folder), error), end;
       !error && entries != end; entries.increment(error)) {
    listed = listed || entries->path().filename().string() == kName + ".csv";
  }
  Check(listed, "the C++ file system library lists the folder's names in UTF-8");
  Check(platform::RemoveFile(folder + "\\" + kName + ".csv") &&
            GetFileAttributesW((wideFolder + L"\\" + kWideName + L".csv").c_str()) ==
                INVALID_FILE_ATTRIBUTES,
        "RemoveFile removes the file of the UTF-16 name");

  // Sets the working folder by its UTF-16 name. GetWorkingFolder must give back the same UTF-8
  // string that built it.
  SetCurrentDirectoryW(wideFolder.c_str());
  Check(platform::GetWorkingFolder() == folder, "GetWorkingFolder gives the working folder in UTF-8");

  // An ini file as Notepad saves "Unicode": UTF-16LE with its byte-order mark.
  std::wstring ini = L"\xFEFF[DBInfo]\r\npassword=Příliš žluťoučký 密码\r\nport=5433\r\n";
  std::string iniPath = folder + "\\vtlDB.ini";
  std::FILE* iniFile = platform::CreateExclusiveFile(iniPath);
  // wchar_t is 16 bits on Windows, so writing the wide string as it is stores UTF-16LE with the
  // mark first. CreateExclusiveFile's file is binary, so the \r\n pairs are written unchanged.
  bool iniWritten = iniFile != nullptr &&
                    std::fwrite(ini.data(), sizeof(wchar_t), ini.size(), iniFile) == ini.size() &&
                    std::fclose(iniFile) == 0;
  char value[64] = {};
  // The value is 19 characters but 30 UTF-8 bytes. The returned length must be 30, its size in
  // bytes, which fits the 64-byte buffer with its zero.
  std::uint32_t length = platform::GetPrivateProfileStringA("DBInfo", "password", "", value,
                                                            sizeof value, iniPath.c_str());
  Check(iniWritten && std::string(value) == "Příliš žluťoučký 密码" &&
            length == std::string("Příliš žluťoučký 密码").size(),
        "GetPrivateProfileStringA gives a UTF-16 ini file's value in UTF-8");
  // With a buffer of 5, the call keeps 4 bytes and the zero and returns 4. The cut goes by bytes,
  // not letters, so the value ends partway into a letter of more than one byte.
  char cut[5] = {};
  Check(platform::GetPrivateProfileStringA("DBInfo", "password", "", cut, sizeof cut,
                                           iniPath.c_str()) == 4 &&
            std::string(cut) == "P\xC5\x99\xC3",
        "a value longer than the buffer is cut to its size - 1 bytes");
  // The ini file lies inside the folder named by kName, so the file's path must cross to UTF-16 as
  // well as its contents.
  Check(platform::GetPrivateProfileIntA("DBInfo", "port", 0, iniPath.c_str()) == 5433,
        "GetPrivateProfileIntA reads a file of a name in no code page");
}

// A part of a path of count letters, none of them special.
std::string LongPart(char letter, std::size_t count) {
  // count must be at least 5, the length of "long ". LongPart('a', 150) gives "long " and 145
  // letters, 150 in all.
  return "long " + std::string(count - 5, letter);
}

// Every call on files and folders takes paths beyond MAX_PATH (260 characters).
void CheckLongPaths(const std::string& dir) {
  // In UTF-8 bytes this adds 419 to dir: the parts of 150, 150 and 100, "\Report" at 7, two more
  // separators, and "\élèves " at 10, since é and è take two bytes each.
  const std::string folder = dir + "\\" + LongPart('a', 150) + "\\" + LongPart('b', 150) +
                             "\\élèves " + LongPart('c', 100) + "\\Report";
  std::string reason;
  Check(folder.size() > 400 && platform::CreateDirectoryWithParents(folder, &reason) &&
            platform::IsExistingDirectory(folder),
        "CreateDirectoryWithParents makes a folder of more than 400 characters");
  // reason is printed only when the call filled it, under the failed check's line.
  if (!reason.empty()) std::printf("     %s\n", reason.c_str());
  // The longest name Windows allows, 255 characters, inside it.
  const std::string name = "Top 50 Teachers using Vantrel(from 2019-12-01 to 2019-12-31, " +
                           std::string(255 - 66, 'x') + ").csv";
  const std::string report = folder + "\\" + name;
  // A temporary named in the same pattern that the interrupt clean-up check below uses.
  std::FILE* file = platform::CreateExclusiveFile(folder + "\\.vtl-tmp-1-r0-0");
  bool written = file != nullptr && platform::WriteText(file, "new\r\n") &&
                 platform::SyncFile(file) && std::fclose(file) == 0;
  // The && chain stops at the first step that fails, so the one check covers every step at this
  // path length. The report must end up a file, not a folder.
  Check(name.size() == 255 && written && platform::SyncClosedFile(folder + "\\.vtl-tmp-1-r0-0") &&
            platform::CanReplaceFile(report) &&
            platform::ReplaceFile(folder + "\\.vtl-tmp-1-r0-0", report) &&
            platform::PathExists(report) && !platform::IsExistingDirectory(report),
        "a file of a 255-character name is created, synced and moved into place there");
  std::string bytes;
  Check(platform::ReadWholeFile(report, bytes) && bytes == "new\r\n", "ReadWholeFile reads it");
  std::vector<std::string> names;
  // The temporary has been moved and the lock is only taken below, so the report must be the
  // folder's only file.
  Check(platform::ListFolderFiles(folder, names) && names == std::vector<std::string>{name},
        "ListFolderFiles lists the folder's files");
  {
    platform::FolderLock lock = platform::LockFolder(folder, nullptr);
    Check(lock.IsHeld(), "LockFolder locks the folder");
  }
  {
    HANDLE held = CreateFileW((L"\\\\?\\" + Wide(report)).c_str(), GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    // errno is cleared first, so an EACCES can only come from CanReplaceFile.
    errno = 0;
    Check(held != INVALID_HANDLE_VALUE && !platform::CanReplaceFile(report) && errno == EACCES,
          "CanReplaceFile: a file there held open without shared deletion cannot be replaced");
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  }
  // What an interrupt's clean-up removes, with no allocation.
  std::string leftover = folder + "\\.vtl-tmp-1-r0-1";
  std::FILE* left = platform::CreateExclusiveFile(leftover);
  if (left != nullptr) std::fclose(left);
  // Called directly on the C string, since no interrupt is raised here.
  platform::file_replacement_detail::RemovePath(leftover.c_str());
  Check(left != nullptr && !platform::PathExists(leftover),
        "the interrupt's clean-up removes a file there");
  Check(platform::RemoveFile(report) && !platform::PathExists(report), "RemoveFile removes it");
}

// SHCreateDirectoryExW's status was read as "a file is in the way" whatever it said, and the
// folders it had made stayed when a later one could not be made.
void CheckFolderCreationFailures(const std::string& dir) {
  std::string reason;
  // Windows refuses < and > in a name, so the last part fails after three parents would be made.
  // The reason must be specific rather than the file-in-the-way text, and dir\fresh must be gone
  // again.
  Check(!platform::CreateDirectoryWithParents(dir + "\\fresh\\a\\b\\no<such>name", &reason) &&
            reason.find("in the way") == std::string::npos && !reason.empty() &&
            !platform::PathExists(dir + "\\fresh"),
        "a folder that cannot be made: its reason, and none of the parents made for it stays");
  std::printf("     (%s)\n", reason.c_str());
  // A plain file standing where a parent of the asked-for folder should be.
  Write(dir + "\\plain file", "x");
  Check(!platform::CreateDirectoryWithParents(dir + "\\plain file\\sub", &reason) &&
            reason.find("plain file is in the way") != std::string::npos,
        "a file where a parent folder should be is named as in the way");
  // Here the file has the folder's own name, and the reason is a fixed text.
  Check(!platform::CreateDirectoryWithParents(dir + "\\plain file", &reason) &&
            reason == "a file of that name is in the way",
        "a file of the folder's name is in the way");
  // Called twice: the second call finds the folder already there.
  Check(platform::CreateDirectoryWithParents(dir + "\\fresh\\made", &reason) &&
            platform::CreateDirectoryWithParents(dir + "\\fresh\\made", &reason),
        "a folder that is there already is a success");
}

// The report folder as Windows names it, whatever was typed.
void CheckFolderNames(const std::string& dir) {
  std::string reason;
  // A case with an empty named must fail with because in its reason. Any other case must give
  // named with an empty reason, so ResolveFolderPath has to clear a reason left by an earlier
  // case.
  const struct {
    std::string typed;
    std::string named;  // empty: refused
    const char* what;
    const char* because;
  } cases[] = {
      {dir + "\\Rep2 ", dir + "\\Rep2", "a blank at the end is dropped", ""},
      {dir + "\\Rep. ..", dir + "\\Rep", "dots and blanks at the end are dropped", ""},
      {dir + "\\Rep.\\", dir + "\\Rep", "and a separator after them", ""},
      {dir + "/a/./b/../c", dir + "\\a\\c", "forward slashes, . and .. are resolved", ""},
      {dir + "\\a \\b", "", "a part inside that ends in a blank is refused", "ends in a blank"},
      {dir + "\\" + std::string(256, 'n'), "", "a part of 256 characters is refused",
       "more than the 255"},
      {dir + "\\" + std::string(255, 'n'), dir + "\\" + std::string(255, 'n'),
       "a part of 255 characters is taken", ""},
  };
  // For "Rep. .." every trailing dot and blank goes, giving dir\Rep. For "a \b" the inner part "a
  // " ends in a blank, so the whole path is refused.
  for (const auto& c : cases) {
    std::string named = platform::ResolveFolderPath(c.typed, reason);
    Check(named == c.named && (c.named.empty() ? reason.find(c.because) != std::string::npos
                                               : reason.empty()),
          (std::string("ResolveFolderPath: ") + c.what).c_str());
    // On a mismatch, the result and the reason are printed under the failed line.
    if (named != c.named) std::printf("     gave \"%s\" (%s)\n", named.c_str(), reason.c_str());
  }
  // Each step adds 201 characters, so the loop stops with deep between 32,467 and 32,667. One more
  // part of 201 leaves at most 99 of the 32,767 for a name, fewer than 255.
  std::string deep = dir;
  while (deep.size() < 32767 - 300) deep += "\\" + std::string(200, 'd');
  Check(platform::ResolveFolderPath(deep + "\\" + std::string(200, 'd'), reason).empty() &&
            reason.find("32767") != std::string::npos,
        "ResolveFolderPath: a path without room for a name of 255 characters is refused");
  // The working folder is set to dir, so the expected full path of "relative" is known.
  // CheckWideCalls changes it again afterwards.
  SetCurrentDirectoryW(Wide(dir).c_str());
  Check(platform::ResolveFolderPath("relative", reason) == dir + "\\relative",
        "ResolveFolderPath: a relative path is taken from the working folder");
}

// Holds path open, others may read it but neither write nor delete it, until standard input
// ends.
int HoldFile(const std::string& path) {
  HANDLE held = CreateFileW((L"\\\\?\\" + Wide(path)).c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    // Exits 1 with the Windows error code, before "held" is ever printed.
    std::printf("cannot open %s (error %lu)\n", path.c_str(), GetLastError());
    return 1;
  }
  std::printf("held\n");
  // Flushed at once, so a reader of standard output sees "held" while the file is still held.
  std::fflush(stdout);
  char buffer[64];
  DWORD count = 0;
  // Reads and drops standard input until it ends or the read fails; a zero count means end of
  // input.
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &count, nullptr) &&
         count > 0) {
  }
  CloseHandle(held);
  return 0;
}

// Writes a key under the local machine and reads it back, both through the wide Windows calls and
// through the platform's A-named calls. It deletes the key at the end. A failed write makes every
// later check of the key fail.
void CheckRegistry() {
  const std::string key = "Software\\Vantrel\\VtlWindowsChecks";
  std::string reason;
  // The value name carries kName too, so names as well as texts cross to UTF-16.
  bool written = platform::WriteRegistryKey(key, {{"Name " + kName, platform::TextValue(kName)},
                                                  {"Bytes", platform::BinaryValue("\xC9\x01")}},
                                            reason);
  Check(written, "WriteRegistryKey writes the key");
  if (!written) std::printf("     %s\n", reason.c_str());
  wchar_t stored[64] = {};
  // RegGetValueW takes the buffer size in bytes, 128 here. RRF_RT_REG_SZ accepts only a text
  // value.
  DWORD storedSize = sizeof stored;
  Check(RegGetValueW(win::LocalMachine(), Wide(key).c_str(), (L"Name " + kWideName).c_str(),
                     RRF_RT_REG_SZ, nullptr, stored, &storedSize) == 0 &&
            std::wstring(stored) == kWideName,
        "the registry holds the value of the UTF-16 name as UTF-16 text");
  platform::HKEY opened = nullptr;
  Check(platform::RegOpenKeyA(platform::HKEY_LOCAL_MACHINE, key.c_str(), &opened) ==
            platform::ERROR_SUCCESS,
        "RegOpenKeyA opens the key");
  std::uint32_t type = 0, size = 0;
  // With no buffer, only the size comes back. kName is 32 bytes in UTF-8, 33 with the zero; as
  // UTF-16 with its terminator it would be 38.
  Check(platform::RegQueryValueExA(opened, ("Name " + kName).c_str(), nullptr, &type, nullptr,
                                   &size) == platform::ERROR_SUCCESS &&
            type == platform::REG_SZ && size == kName.size() + 1,
        "RegQueryValueExA gives a text's size in UTF-8 bytes, its zero byte included");
  unsigned char small[4] = {};
  // 4 bytes cannot hold 33, so the call must refuse with ERROR_MORE_DATA and still report 33.
  size = sizeof small;
  Check(platform::RegQueryValueExA(opened, ("Name " + kName).c_str(), nullptr, nullptr, small,
                                   &size) == platform::ERROR_MORE_DATA &&
            size == kName.size() + 1,
        "a buffer too small for the UTF-8 text: ERROR_MORE_DATA and the size");
  unsigned char text[64] = {};
  size = sizeof text;
  // The returned size counts the zero byte, so the comparison appends one to kName.
  Check(platform::RegQueryValueExA(opened, ("Name " + kName).c_str(), nullptr, nullptr, text,
                                   &size) == platform::ERROR_SUCCESS &&
            std::string(reinterpret_cast<char*>(text), size) == kName + '\0',
        "RegQueryValueExA gives the text in UTF-8");
  unsigned char binary[4] = {};
  size = sizeof binary;
  // Two bytes stored as binary must come back unchanged, with their type.
  Check(platform::RegQueryValueExA(opened, "Bytes", nullptr, &type, binary, &size) ==
                platform::ERROR_SUCCESS &&
            type == platform::REG_BINARY && size == 2 && binary[0] == 0xC9 && binary[1] == 0x01,
        "binary values keep their bytes");
  // The handle is closed before the key is deleted through the wide call.
  platform::RegCloseKey(opened);
  RegDeleteKeyW(win::LocalMachine(), Wide(key).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Converts the arguments to UTF-8. The first check in CheckWideCalls fails if dir lost letters
  // here.
  platform::Utf8Arguments arguments(argc, argv);
  // The --hold form does nothing else and exits with HoldFile's status.
  if (arguments.count() == 3 && std::string(arguments.values()[1]) == "--hold") {
    return HoldFile(arguments.values()[2]);
  }
  // A usage error exits 2, apart from the 1 of a failed check.
  if (arguments.count() != 2) {
    std::fprintf(stderr, "usage: vtl_windows_checks EMPTY_FOLDER | --hold FILE\n");
    return 2;
  }
  const std::string dir = arguments.values()[1];
  std::string reason;
  // Installed before any of the registrations below.
  platform::InstallInterruptCleanup();

  Check(platform::kPathSeparator == '\\', "the path separator is the backslash");

  Write(dir + "\\taken", "old");
  // errno is cleared, so EEXIST can only come from this call.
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
  // The old text is longer than the new one, so any tail of it would show in the read below.
  Write(dir + "\\report.csv", "old contents, longer than the new");
  Check(platform::ReplaceFile(dir + "\\new.tmp", dir + "\\report.csv"),
        "ReplaceFile moves a file over an existing one");
  Check(Read(dir + "\\report.csv") == "new\r\n\n", "the replaced file holds the new bytes only");
  Check(CountFiles(dir) == 2, "nothing else is left beside it");
  // A report its administrator hid (or made private) keeps that when a run replaces it.
  Check(SetFileAttributesW(Wide(dir + "\\report.csv").c_str(), FILE_ATTRIBUTE_HIDDEN) != FALSE &&
            Write(dir + "\\newer.tmp", "newer") &&
            platform::ReplaceFile(dir + "\\newer.tmp", dir + "\\report.csv") &&
            Read(dir + "\\report.csv") == "newer" &&
            (GetFileAttributesW(Wide(dir + "\\report.csv").c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0,
        "ReplaceFile keeps the attributes of the file it replaces (ReplaceFileW)");
  // The attribute is set back and the expected bytes are restored, so the checks below start from
  // a plain report holding "new\r\n\n".
  SetFileAttributesW(Wide(dir + "\\report.csv").c_str(), FILE_ATTRIBUTE_NORMAL);
  Write(dir + "\\report.csv", "new\r\n\n");
  errno = 0;
  // A source that does not exist must fail with ENOENT and leave the target's bytes as they were.
  Check(!platform::ReplaceFile(dir + "\\missing.tmp", dir + "\\report.csv") && errno == ENOENT &&
            Read(dir + "\\report.csv") == "new\r\n\n",
        "a failed move leaves the target and says ENOENT");
  // Leaves report.csv as dir's only file.
  Check(platform::RemoveFile(dir + "\\taken") && !platform::RemoveFile(dir + "\\taken"),
        "RemoveFile removes a file, and fails on a missing one");

  // The one way a file is replaced, also at a path with forward slashes, as a user may type it.
  Write(dir + "\\whole.reg", "old contents, longer than the new");
  platform::FileFailure failure;
  // The forward slashes are passed as typed. Two files afterwards, report.csv and whole.reg, means
  // the temporary made beside the target is gone.
  Check(platform::WriteFileWhole(dir + "/whole.reg", "new\r\n", {}, failure) &&
            Read(dir + "\\whole.reg") == "new\r\n" && CountFiles(dir) == 2,
        "WriteFileWhole replaces a file by a new one made beside it");
  // A folder at the target makes the move fail. CountFiles skips folders, so 2 means the temporary
  // was removed.
  CreateDirectoryW(Wide(dir + "\\taken.reg").c_str(), nullptr);
  Check(!platform::WriteFileWhole(dir + "\\taken.reg", "new", {}, failure) &&
            failure.step == platform::FileFailure::Step::kMove && CountFiles(dir) == 2,
        "WriteFileWhole leaves nothing beside a folder that it cannot replace");
  // Both are removed, so dir holds only report.csv again.
  RemoveDirectoryW(Wide(dir + "\\taken.reg").c_str());
  platform::RemoveFile(dir + "\\whole.reg");

  std::string lockPath = dir + "\\" + platform::kFolderLockName;
  {
    bool waited = false;
    // The callback runs only if the lock has to be waited for, so a free folder must be taken
    // without it.
    platform::FolderLock lock = platform::LockFolder(dir, [&waited] { waited = true; });
    Check(lock.IsHeld() && !waited, "LockFolder takes a free folder's lock without waiting");
    Check((GetFileAttributesW(Wide(lockPath).c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0,
          "the lock file is hidden");
    Check(!OthersCanLock(lockPath), "others cannot lock while it is held");
    // After the move, the old object must not hold the lock and the new one must.
    platform::FolderLock moved = std::move(lock);
    Check(moved.IsHeld() && !lock.IsHeld() && !OthersCanLock(lockPath),
          "a moved lock is still held, once");
  }
  // Both objects ended with the block, so the lock file is free again.
  Check(OthersCanLock(lockPath), "others can lock once it ends");
  // The lock of the missing folder is a temporary that ends with the statement.
  Check(!platform::LockFolder(dir + "\\missing", nullptr).IsHeld(),
        "a missing folder cannot be locked");

  // A negative slot would mean nothing was registered. Each slot is released again right after its
  // check.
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
  // A path with no file counts as replaceable too.
  Check(platform::CanReplaceFile(dir + "\\not there.csv"), "CanReplaceFile: so can no file");
  // This folder stays in dir for the rest of the run.
  CreateDirectoryW(Wide(dir + "\\folder.csv").c_str(), nullptr);
  errno = 0;
  Check(!platform::CanReplaceFile(dir + "\\folder.csv") && errno == EISDIR,
        "CanReplaceFile: a folder cannot, with EISDIR");
  {
    // As a spreadsheet program holds a file it shows: others may read, not delete.
    HANDLE held = CreateFileW(Wide(dir + "\\report.csv").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    errno = 0;
    Check(held != INVALID_HANDLE_VALUE && !platform::CanReplaceFile(dir + "\\report.csv") &&
              errno == EACCES,
          "CanReplaceFile: a file held open without shared deletion cannot, with EACCES");
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  }
  // Once CloseHandle has run, the same file must pass again.
  Check(platform::CanReplaceFile(dir + "\\report.csv"),
        "CanReplaceFile: once it is let go, it can");
  // The read-only attribute alone must make it refuse with EACCES. The attribute is set back right
  // after.
  SetFileAttributesW(Wide(dir + "\\report.csv").c_str(), FILE_ATTRIBUTE_READONLY);
  errno = 0;
  Check(!platform::CanReplaceFile(dir + "\\report.csv") && errno == EACCES,
        "CanReplaceFile: a read-only file cannot, with EACCES");
  SetFileAttributesW(Wide(dir + "\\report.csv").c_str(), FILE_ATTRIBUTE_NORMAL);
  Check(platform::SyncFolder(dir), "SyncFolder has nothing to wait for");

  // Makes a\b\Report under dir, two parents included.
  std::string nested = dir + "\\a\\b\\Report";
  Check(platform::CreateDirectoryWithParents(nested, &reason) &&
            platform::IsExistingDirectory(nested),
        "CreateDirectoryWithParents creates a folder with its parents");
  Check(!platform::IsExistingDirectory(dir + "\\report.csv"), "a file is not a folder");

  std::string exe = platform::GetExecutablePath();
  // A trailing ".exe" and at least one backslash, as a full path has.
  Check(exe.size() > 4 && exe.substr(exe.size() - 4) == ".exe" && exe.find('\\') != std::string::npos,
        "GetExecutablePath gives the executable's full path");

  Check(platform::PathExists(exe), "the executable's path names it, whatever its folder's name");

  // Each function works under dir. CheckFolderNames and CheckWideCalls each set the working folder
  // they need.
  CheckLongPaths(dir);
  CheckFolderCreationFailures(dir);
  CheckFolderNames(dir);
  CheckWideCalls(dir);
  CheckRegistry();

  return failures == 0 ? 0 : 1;
}
