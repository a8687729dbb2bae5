#include "reports/report_file.h"

#include <string>
#include <utility>
#include <vector>

#include "common/failure_reason.h"
#include "platform/platform.h"
#include "reports/pending_reports.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string FolderOf(const std::string& path) {
  std::size_t separator = path.rfind(platform::kPathSeparator);
  return separator == std::string::npos ? std::string(".") : path.substr(0, separator);
}

}  // namespace

ReportFile::ReportFile(std::string path)
    : path_(std::move(path)), pending_(PendingReports::OpenIn(FolderOf(path_))) {
  // Once a report of the set has failed, the set replaces nothing: the reports still to come
  // are not written, and their failure was told once.
  if (pending_ != nullptr && pending_->HasFailed()) {
    failed_ = true;
    return;
  }
  file_ = pending_ != nullptr ? pending_->NewFile(path_) : platform::ReplacingFile(path_);
  if (!file_.IsOpen()) Fail();
}

ReportFile::~ReportFile() {
  // Without Close the report was not finished: the earlier one stays, and so do the others of
  // its set. The temporary file goes with file_.
  if (file_.IsOpen() && pending_ != nullptr) pending_->MarkFailed();
}

bool ReportFile::WriteLine(std::string_view text) { return WriteText(text) && Write(kLineEnd); }

bool ReportFile::WriteLine(std::span<const std::string_view> pieces) {
  return WritePieces(pieces) && EndLine();
}

bool ReportFile::WritePieces(std::span<const std::string_view> pieces) {
  for (std::string_view piece : pieces) {
    if (!WriteText(piece)) return false;
  }
  return true;
}

bool ReportFile::EndLine() { return file_.IsOpen() && Write(kLineEnd); }

bool ReportFile::WriteBytes(std::string_view bytes) { return file_.IsOpen() && Write(bytes); }

void ReportFile::GiveUp(const std::string& reason) {
  Fail(reason);
  // The temporary file goes with it; the set stays marked.
  file_ = platform::ReplacingFile();
}

bool ReportFile::WriteText(std::string_view text) {
  if (!file_.IsOpen()) return false;
  std::size_t start = 0;
  for (std::size_t feed = text.find('\n'); feed != std::string_view::npos;
       feed = text.find('\n', start)) {
    if (!Write(text.substr(start, feed - start)) || !Write(kLineEnd)) return false;
    start = feed + 1;
  }
  return Write(text.substr(start));
}

bool ReportFile::Close() {
  if (!file_.IsOpen()) return false;
  if (pending_ == nullptr) {
    if (file_.Close()) return true;
    Fail();
    return false;
  }
  // The set syncs its files together before it moves them.
  if (!file_.FinishUnsynced()) {
    Fail();
    return false;
  }
  pending_->Add(std::move(file_));
  return true;
}

bool ReportFile::Write(std::string_view bytes) {
  if (file_.Write(bytes)) return true;
  Fail();
  return false;
}

void ReportFile::Fail() { Fail(file_.failure().Reason("write error")); }

void ReportFile::Fail(const std::string& reason) {
  if (failed_) return;
  failed_ = true;
  // Of a set's reports only the first failure is told.
  if (pending_ != nullptr && !pending_->MarkFailed()) return;
  PrintFailureReason("cannot write report " + path_ + ": " + reason);
}

ReportFolderTurn::ReportFolderTurn(const std::string& folder)
    : lock_(platform::LockFolder(folder, [&folder] {
        PrintFailureReason("waiting for another run writing into " + folder);
      })) {
  if (lock_.IsHeld()) RemoveLeftoverReportFiles(folder);
}

namespace {
constexpr std::string_view kWorkbookPartsMark = "-workbook";

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}
}  // namespace

std::string WorkbookPartsFolderName(unsigned number) {
  return std::string(kTemporaryReportPrefix) + std::to_string(platform::CurrentProcessNumber()) +
         std::string(kWorkbookPartsMark) + std::to_string(number);
}

bool IsWorkbookPartsFolderName(std::string_view name) {
  if (!name.starts_with(kTemporaryReportPrefix)) return false;
  name.remove_prefix(kTemporaryReportPrefix.size());
  std::size_t mark = name.find(kWorkbookPartsMark);
  return mark != std::string_view::npos && AllDigits(name.substr(0, mark)) &&
         AllDigits(name.substr(mark + kWorkbookPartsMark.size()));
}

void RemoveLeftoverReportFiles(const std::string& folder) {
  std::vector<std::string> names;
  platform::ListFolderFiles(folder, names);
  for (const std::string& name : names) {
    if (name.starts_with(kTemporaryReportPrefix)) {
      platform::RemoveFile(folder + platform::kPathSeparator + name);
    }
  }
  // The folders in which a killed run's workbooks were put together.
  std::error_code error;
  for (std::filesystem::directory_iterator entries(platform::FileSystemPath(folder), error), end;
       !error && entries != end; entries.increment(error)) {
    std::u8string name = entries->path().filename().u8string();
    if (!IsWorkbookPartsFolderName(std::string(name.begin(), name.end()))) continue;
    std::filesystem::file_status status = entries->symlink_status(error);
    if (error) break;
    if (std::filesystem::is_directory(status)) {
      // Links in it are removed themselves, never what they point to.
      std::filesystem::remove_all(entries->path(), error);
      if (error) break;
    }
  }
}
