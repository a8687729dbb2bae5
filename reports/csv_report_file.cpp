#include "reports/csv_report_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/failure_reason.h"
#include "platform/platform.h"
#include "reports/pending_reports.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Lines are collected in the stream's buffer and reach the file in large writes.
constexpr std::size_t kBufferSize = 64 * 1024;
// A name that exists already (left behind, or planted) is passed over for the next one.
constexpr int kNameAttempts = 100;

std::atomic<unsigned long> temporaryCounter {0};

std::string FolderOf(const std::string& path) {
  std::size_t separator = path.rfind(platform::kPathSeparator);
  return separator == std::string::npos ? std::string(".") : path.substr(0, separator);
}

}  // namespace

CsvReportFile::CsvReportFile(std::string path)
    : path_(std::move(path)), pending_(PendingReports::OpenIn(FolderOf(path_))) {
  errno = 0;
  file_.reset(pending_ != nullptr ? pending_->CreateTemporary(temporaryPath_)
                                  : CreateOwnTemporary());
  if (!file_) {
    Fail(errno);
    return;
  }
  buffer_ = std::make_unique<char[]>(kBufferSize);
  std::setvbuf(file_.get(), buffer_.get(), _IOFBF, kBufferSize);
}

std::FILE* CsvReportFile::CreateOwnTemporary() {
  std::string stem = FolderOf(path_) + platform::kPathSeparator +
                     std::string(kTemporaryReportPrefix) +
                     std::to_string(platform::CurrentProcessNumber()) + '-';
  int error = 0;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporaryPath_ = stem + std::to_string(temporaryCounter++);
    // Registered before it exists, so that an interrupt never leaves it behind.
    cleanupSlot_ = platform::RegisterInterruptCleanup(temporaryPath_);
    errno = 0;
    std::FILE* file = platform::CreateExclusiveFile(temporaryPath_);
    error = errno;
    platform::FileCreationDone();
    if (file != nullptr) return file;
    platform::ReleaseInterruptCleanup(cleanupSlot_);
    cleanupSlot_ = -1;
    if (error != EEXIST) break;
  }
  errno = error;
  return nullptr;
}

CsvReportFile::~CsvReportFile() {
  // Without Close the report was not finished: the earlier one stays, and so do the others of
  // its set.
  if (!file_) return;
  if (pending_ != nullptr) pending_->MarkFailed();
  Discard();
}

bool CsvReportFile::WriteLine(std::string_view text) {
  if (failed_ || !file_) return false;
  // A line feed inside a name is stored as CR LF, as a text-mode stream stores it.
  std::size_t start = 0;
  for (std::size_t feed = text.find('\n'); feed != std::string_view::npos;
       feed = text.find('\n', start)) {
    if (!WriteBytes(text.substr(start, feed - start)) || !WriteBytes(kLineEnd)) return false;
    start = feed + 1;
  }
  return WriteBytes(text.substr(start)) && WriteBytes(kLineEnd);
}

bool CsvReportFile::Close() {
  if (!file_) return false;
  if (failed_) {
    Discard();
    return false;
  }
  errno = 0;
  if (!platform::SyncFile(file_.get())) {
    Fail(errno);
    Discard();
    return false;
  }
  errno = 0;
  if (std::fclose(file_.release()) != 0) {
    Fail(errno);
    Discard();
    return false;
  }
  if (pending_ != nullptr) {
    pending_->Add(temporaryPath_, path_);
    return true;
  }
  errno = 0;
  if (!platform::ReplaceFile(temporaryPath_, path_)) {
    Fail(errno);
    Discard();
    return false;
  }
  platform::ReleaseInterruptCleanup(cleanupSlot_);
  cleanupSlot_ = -1;
  return true;
}

bool CsvReportFile::WriteBytes(std::string_view bytes) {
  if (bytes.empty()) return true;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
    Fail(errno);
    return false;
  }
  return true;
}

void CsvReportFile::Fail(int error) {
  if (failed_) return;
  failed_ = true;
  if (pending_ != nullptr) pending_->MarkFailed();
  std::string reason = error != 0 ? std::strerror(error) : "write error";
  PrintFailureReason("cannot write report " + path_ + ": " + reason);
}

void CsvReportFile::Discard() {
  file_.reset();
  platform::RemoveFile(temporaryPath_);
  platform::ReleaseInterruptCleanup(cleanupSlot_);
  cleanupSlot_ = -1;
}

ReportFolderTurn::ReportFolderTurn(const std::string& folder)
    : lock_(platform::LockFolder(folder, [&folder] {
        PrintFailureReason("waiting for another run writing into " + folder);
      })) {
  if (lock_.IsHeld()) RemoveLeftoverReportFiles(folder);
}

void RemoveLeftoverReportFiles(const std::string& folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator entries(platform::FileSystemPath(folder), error), end;
       !error && entries != end; entries.increment(error)) {
    if (!entries->path().filename().string().starts_with(kTemporaryReportPrefix)) continue;
    std::filesystem::file_status status = entries->symlink_status(error);
    if (error) break;
    if (std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status)) {
      platform::RemoveFile(entries->path().string());
    }
  }
}
