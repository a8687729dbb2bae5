// A report file while it is written: CSV lines as the Windows text files of the reports hold
// them, whatever the platform.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// Opens its path for writing on construction (created, or truncated to nothing) and closes it
// on destruction. Each line is followed by CR LF, every LF inside a line is stored as CR LF,
// and the file is flushed after every line so that a report cut short keeps what was written.
// The first failure (open, write, flush or close) goes to standard error as "cannot write
// report <path>: <reason>"; after it nothing more is written.
class CsvReportFile {
 public:
  explicit CsvReportFile(std::string path);
  CsvReportFile(const CsvReportFile&) = delete;
  CsvReportFile& operator=(const CsvReportFile&) = delete;

  // True when the file was opened.
  bool IsOpen() const { return file_ != nullptr; }

  // Writes text and the line end; false once anything has failed.
  bool WriteLine(std::string_view text);

  // Closes the file; true when it was opened and everything written reached it.
  bool Close();

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  bool WriteBytes(std::string_view bytes);
  void Fail(int error);

  std::string path_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  bool failed_ = false;
};
