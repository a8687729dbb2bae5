// Replacing a file whole or not at all, the one way this system does it (the reports, the
// summary pages, the registry file of VtlRegistrySetup): the new bytes go to a new file beside
// the old one, which is synced and then moved over it in one step. Until the move the old file
// stays as it was; the new one is removed on failure, when it is let go unfinished, and on an
// interrupt. Built on the calls of platform/file_replacement.h, the same on every system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// The new files are named with this prefix in the folder of the file they replace, followed by
// the process number and a counter (in a TemporarySeries, the series' number and a counter).
inline constexpr std::string_view kTemporaryFilePrefix = ".vtl-tmp-";

// Who may read a new file, where the system has file modes; on Windows it takes the access
// rules of its folder.
struct NewFileReaders {
  // Its owner alone (mode 0600), instead of what any newly created file gets.
  bool ownerOnly = false;
  // With ownerOnly: this group too (mode 0640). The file is given to the group before anything
  // is written into it, so that no other group ever reads it.
  std::optional<long> group;
};

// The step of a replacement that failed, and the system's reason.
struct FileFailure {
  enum class Step { kNone, kCreate, kWrite, kMove };
  Step step = Step::kNone;
  int error = 0;  // errno, or 0 when the system gave none

  // The system's reason in words, or unknown when it gave none.
  std::string Reason(std::string_view unknown) const;
};

// The new files of a set of replacements that are made together (reports/pending_reports.h):
// stem + "0", stem + "1", ... in folder, removed on an interrupt through one registration however
// many they grow to. Files of the series may be created on several threads. Remove them before
// the series goes.
class TemporarySeries {
 public:
  explicit TemporarySeries(const std::string& folder);
  ~TemporarySeries();
  TemporarySeries(const TemporarySeries&) = delete;
  TemporarySeries& operator=(const TemporarySeries&) = delete;

 private:
  friend class ReplacingFile;
  // The next name, registered for removal before its file is created; call FileCreationDone
  // once the attempt to create it has returned.
  std::string TakeName();

  std::string stem_;
  int cleanupSlot_ = -1;
  std::mutex mutex_;
  unsigned long taken_ = 0;  // names handed out, numbered from 0
};

// One replacement while it is made. Created with the new file, written, finished (synced and
// closed), then moved over path. Every failure is kept as failure() and removes the new file;
// after it nothing more is written. Destroyed before the move, it removes the new file too.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  // Creates the new file beside path, under a name of its own.
  explicit ReplacingFile(std::string path, const NewFileReaders& readers = {});
  // Creates the new file as the next of series, which is in path's folder.
  ReplacingFile(std::string path, TemporarySeries& series);
  ~ReplacingFile();
  ReplacingFile(ReplacingFile&& other) noexcept;
  ReplacingFile& operator=(ReplacingFile&& other) noexcept;

  const std::string& path() const { return path_; }
  const FileFailure& failure() const { return failure_; }

  // Makes path the name the file is to take when it is moved; before the move only.
  void SetPath(std::string path) { path_ = std::move(path); }

  // True from the creation of the new file until it is finished or has failed.
  bool IsOpen() const { return state_ == State::kWriting; }

  // Writes bytes into the new file (through a buffer); false once anything has failed.
  bool Write(std::string_view bytes);

  // Waits until everything written is on the disk and closes the new file; false on failure.
  bool Finish();
  // Closes the new file without waiting for the disk; SyncFinished waits then, before the
  // move. Files of a set are synced together that way.
  bool FinishUnsynced();
  // Waits until the finished file is on the disk, if Finish has not; false on failure.
  bool SyncFinished();

  // Gives the finished file the permissions, owner and group of the file at path, which it is to
  // replace (KeepAccessOfReplaced of platform/file_replacement.h).
  void KeepAccessOfReplaced();

  // Moves the finished and synced file over path in one step; false on failure, when the old
  // file stays.
  bool MoveIntoPlace();

  // Finish, then MoveIntoPlace.
  bool Close() { return Finish() && MoveIntoPlace(); }

 private:
  enum class State { kNone, kWriting, kFinished, kPlaced };
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  void Create(TemporarySeries* series, const NewFileReaders& readers);
  // Keeps the first failure and removes the new file.
  void Fail(FileFailure::Step step, int error);
  void Discard();
  void CloseStream();
  // Hands the buffer's bytes, or bytes, to the stream; false, failed, when it takes them not.
  bool WriteBuffered();
  bool WriteToStream(std::string_view bytes);

  std::string path_;
  std::string temporaryPath_;
  int cleanupSlot_ = -1;  // its own registration for removal on an interrupt; -1 in a series
  State state_ = State::kNone;
  bool synced_ = false;
  FileFailure failure_;
  // Written bytes waiting for the stream; wiped when the stream is gone.
  std::unique_ptr<char[]> buffer_;
  std::size_t buffered_ = 0;  // the bytes of buffer_ not yet handed to the stream
  std::uint64_t streamed_ = 0;     // the bytes handed to the stream
  std::uint64_t writtenBack_ = 0;  // the bytes asked to go for the disk (StartWritingBack)
  static constexpr std::uint64_t kWriteBackStep = std::uint64_t {8} << 20;
  std::unique_ptr<std::FILE, FileCloser> file_;
};

// Replaces the file at path by bytes, whole or not at all (a ReplacingFile); false with the step
// that failed and its reason in failure.
bool WriteFileWhole(const std::string& path, std::string_view bytes,
                    const NewFileReaders& readers, FileFailure& failure);

}  // namespace platform
