/*
 * Builds a workbook in a private parts folder beside the report and, on Close, copies the finished
 * workbook into a WorkbookReportFile at the report's path. The constructor makes the folder and an
 * empty parts file, registers that file for interrupt cleanup, then opens the library's workbook
 * in constant-memory mode and adds the three formats. The first failure is kept in reason_, which
 * turns ok() false and makes Close give up instead of finishing. RemoveParts deletes the folder
 * and releases the cleanup slot, after a successful copy or in the destructor.
 */
#include "reports/workbook_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/file_replacement.h"
#include "platform/platform.h"
#include "platform/replacing_file.h"

namespace {

// The part of path before its last separator, or "." when there is none: with '/' as separator,
// "out/r.xlsx" gives "out".
std::string FolderOf(const std::string& path) {
  std::size_t separator = path.rfind(platform::kPathSeparator);
  return separator == std::string::npos ? std::string(".") : path.substr(0, separator);
}

// A zero errno still yields a reason, so a failure is never recorded as empty.
std::string SystemReason(int error) { return error != 0 ? std::strerror(error) : "write error"; }

}  // namespace

WorkbookFile::WorkbookFile(std::string path, SheetLimits limits)
    : path_(std::move(path)), limits_(limits) {
  // Shared by every WorkbookFile of the process and atomic, so two workbooks made at once get
  // different numbers for their folder names.
  static std::atomic<unsigned> workbooks {0};
  std::string folder =
      FolderOf(path_) + platform::kPathSeparator + WorkbookPartsFolderName(workbooks++);
  errno = 0;
  if (!platform::CreatePrivateFolder(folder)) {
    Fail(SystemReason(errno));
    return;
  }
  partsFolder_ = folder;
  partsFile_ = folder + platform::kPathSeparator + "workbook.xlsx";
  // The file is made here, where an interrupt can find it, and the library writes it anew.
  cleanupSlot_ = platform::RegisterInterruptCleanup(partsFile_);
  errno = 0;
  std::FILE* made = platform::CreateExclusiveFile(partsFile_, true);
  // Saved before FileCreationDone, which could change errno.
  int error = errno;
  platform::FileCreationDone();
  if (made == nullptr) {
    Fail(SystemReason(error));
    return;
  }
  std::fclose(made);

  lxw_workbook_options options {};
  options.constant_memory = LXW_TRUE;
  // The library's temporary row files go into the parts folder too, so RemoveParts removes them
  // with it.
  options.tmpdir = partsFolder_.data();
  workbook_ = workbook_new_opt(partsFile_.c_str(), &options);
  if (workbook_ == nullptr) {
    // workbook_new_opt gives no error code, so a null workbook is reported as a failed allocation.
    Fail(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
    return;
  }
  headerFormat_ = workbook_add_format(workbook_);
  format_set_bold(headerFormat_);
  titleFormat_ = workbook_add_format(workbook_);
  format_set_bold(titleFormat_);
  format_set_font_size(titleFormat_, 14);
  dateFormat_ = workbook_add_format(workbook_);
  format_set_num_format(dateFormat_, "yyyy-mm-dd");
}

WorkbookFile::~WorkbookFile() {
  if (workbook_ != nullptr) {
    // The library frees an unfinished workbook without closing the files of its sheets' rows.
    for (lxw_worksheet* sheet : sheets_) {
      if (sheet->optimize_tmpfile != nullptr) std::fclose(sheet->optimize_tmpfile);
    }
    lxw_workbook_free(workbook_);
    workbook_ = nullptr;
  }
  // Also runs after a successful Close; RemoveParts then finds partsFolder_ empty and does
  // nothing.
  RemoveParts();
}

lxw_worksheet* WorkbookFile::AddSheet(const std::string& name) {
  if (!ok()) return nullptr;
  lxw_worksheet* sheet = workbook_add_worksheet(workbook_, name.c_str());
  if (sheet == nullptr) {
    Fail("cannot add the sheet " + name);
    return nullptr;
  }
  sheets_.push_back(sheet);
  return sheet;
}

bool WorkbookFile::Check(lxw_error error) {
  if (error == LXW_NO_ERROR) return true;
  if (reason_.empty()) Fail(lxw_strerror(error));
  return false;
}

// The library writes a sheet's rows to its file and does not look whether they got there.
void WorkbookFile::SheetWritten(lxw_worksheet* sheet) {
  if (sheet == nullptr || workbook_ == nullptr) return;
  lxw_worksheet_write_single_row(sheet);  // the row it still holds
  errno = 0;
  if (std::fflush(sheet->file) != 0 || std::ferror(sheet->file)) Fail(SystemReason(errno));
}

bool WorkbookFile::Close() {
  WorkbookReportFile file(path_);
  if (!file.IsOpen()) return false;  // the file has told why
  // A failed workbook is not finished: the report file gives up with the kept reason, and the
  // destructor frees the workbook.
  if (!reason_.empty() || workbook_ == nullptr) {
    file.GiveUp(reason_);
    return false;
  }
  lxw_error closed = workbook_close(workbook_);  // frees the workbook, whatever it says
  workbook_ = nullptr;
  // These sheets belonged to the freed workbook, so the destructor must not touch them.
  sheets_.clear();
  if (closed != LXW_NO_ERROR) {
    file.GiveUp(lxw_strerror(closed));
    return false;
  }
  // The finished parts are copied into the set's own file, which the set syncs and moves.
  std::ifstream parts(platform::FileSystemPath(partsFile_), std::ios::binary);
  // Copied in chunks of 1 << 20 bytes; the last read is short and gcount gives its length.
  std::vector<char> buffer(1 << 20);
  while (parts) {
    parts.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    auto read = static_cast<std::size_t>(parts.gcount());
    if (read > 0 && !file.WriteBytes(std::string_view(buffer.data(), read))) return false;
  }
  // The loop ends at end of file or on a read error; only eof tells the two apart.
  if (!parts.eof()) {
    file.GiveUp("cannot read the finished workbook back");
    return false;
  }
  parts.close();
  // Removed before file.Close, so the parts are gone whether or not closing the report succeeds.
  RemoveParts();
  return file.Close();
}

void WorkbookFile::Fail(std::string reason) {
  // An empty reason still fails the workbook, since ok() only looks at whether reason_ is empty.
  if (reason_.empty()) reason_ = reason.empty() ? "write error" : std::move(reason);
}

void WorkbookFile::RemoveParts() {
  // Empty when the folder was never made or is already removed, so a second call does nothing.
  if (partsFolder_.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(platform::FileSystemPath(partsFolder_), error);
  platform::ReleaseInterruptCleanup(cleanupSlot_);
  cleanupSlot_ = -1;
  partsFolder_.clear();
}
