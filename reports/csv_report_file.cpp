#include "reports/csv_report_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/failure_reason.h"

namespace {
constexpr std::string_view kLineEnd = "\r\n";
}  // namespace

CsvReportFile::CsvReportFile(std::string path) : path_(std::move(path)) {
  // Binary mode: the CR LF line ends are written here, the same on every platform.
  errno = 0;
  file_.reset(std::fopen(path_.c_str(), "wb"));
  if (!file_) Fail(errno);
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
  if (!WriteBytes(text.substr(start)) || !WriteBytes(kLineEnd)) return false;
  errno = 0;
  if (std::fflush(file_.get()) != 0 || std::ferror(file_.get())) {
    Fail(errno);
    return false;
  }
  return true;
}

bool CsvReportFile::Close() {
  if (!file_) return false;
  errno = 0;
  bool flushed = std::fflush(file_.get()) == 0 && !std::ferror(file_.get());
  int flushError = errno;
  errno = 0;
  bool closed = std::fclose(file_.release()) == 0;
  if (!flushed) Fail(flushError);
  else if (!closed) Fail(errno);
  return !failed_;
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
  std::string reason = error != 0 ? std::strerror(error) : "write error";
  PrintFailureReason("cannot write report " + path_ + ": " + reason);
}
