#include "platform/replacing_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/file_replacement.h"
#include "platform/platform.h"

namespace platform {
namespace {

// Writes are collected in a buffer of the file's own and reach the stream, which keeps none, in
// large ones: a report writes a few bytes at a time, millions of times, and each write to a
// stream would take its lock.
constexpr std::size_t kBufferSize = 64 * 1024;
// A name that exists already (left behind, or planted) is passed over for the next one.
constexpr int kNameAttempts = 100;

// Numbers the new files of their own and the series of the process apart.
std::atomic<unsigned long> ownNamesTaken {0};
std::atomic<unsigned long> seriesMade {0};

// The part of path up to its last separator, with it: where a file beside it goes. Windows
// takes both slashes, and a drive letter's colon before a name of the drive's working folder.
std::string FolderPartOf(const std::string& path) {
#ifdef _WIN32
  std::size_t separator = path.find_last_of("\\/:");
#else
  std::size_t separator = path.rfind('/');
#endif
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string NamesOfThisProcess() {
  return std::string(kTemporaryFilePrefix) + std::to_string(CurrentProcessNumber()) + '-';
}

}  // namespace

std::string FileFailure::Reason(std::string_view unknown) const {
  return error != 0 ? std::string(std::strerror(error)) : std::string(unknown);
}

// The "r" keeps a series' names apart from those of the files of their own.
TemporarySeries::TemporarySeries(const std::string& folder)
    : stem_(folder + kPathSeparator + NamesOfThisProcess() + 'r' + std::to_string(seriesMade++) +
            '-'),
      cleanupSlot_(RegisterInterruptCleanupSeries(stem_)) {}

TemporarySeries::~TemporarySeries() { ReleaseInterruptCleanup(cleanupSlot_); }

std::string TemporarySeries::TakeName() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string name = stem_ + std::to_string(taken_++);
  GrowInterruptCleanupSeries(cleanupSlot_, taken_);
  return name;
}

ReplacingFile::ReplacingFile(std::string path, const NewFileReaders& readers)
    : path_(std::move(path)) {
  Create(nullptr, readers);
}

ReplacingFile::ReplacingFile(std::string path, TemporarySeries& series) : path_(std::move(path)) {
  Create(&series, {});
}

ReplacingFile::~ReplacingFile() { Discard(); }

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : path_(std::move(other.path_)),
      temporaryPath_(std::move(other.temporaryPath_)),
      cleanupSlot_(std::exchange(other.cleanupSlot_, -1)),
      state_(std::exchange(other.state_, State::kNone)),
      synced_(other.synced_),
      failure_(other.failure_),
      buffer_(std::move(other.buffer_)),
      buffered_(std::exchange(other.buffered_, 0)),
      streamed_(std::exchange(other.streamed_, 0)),
      writtenBack_(std::exchange(other.writtenBack_, 0)),
      file_(std::move(other.file_)) {}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::move(other.path_);
    temporaryPath_ = std::move(other.temporaryPath_);
    cleanupSlot_ = std::exchange(other.cleanupSlot_, -1);
    state_ = std::exchange(other.state_, State::kNone);
    synced_ = other.synced_;
    failure_ = other.failure_;
    buffer_ = std::move(other.buffer_);
    buffered_ = std::exchange(other.buffered_, 0);
    streamed_ = std::exchange(other.streamed_, 0);
    writtenBack_ = std::exchange(other.writtenBack_, 0);
    file_ = std::move(other.file_);
  }
  return *this;
}

void ReplacingFile::Create(TemporarySeries* series, const NewFileReaders& readers) {
  std::string stem = series != nullptr ? "" : FolderPartOf(path_) + NamesOfThisProcess();
  int error = 0;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // Registered before it exists, so that an interrupt never leaves it behind.
    if (series != nullptr) {
      temporaryPath_ = series->TakeName();
    } else {
      temporaryPath_ = stem + std::to_string(ownNamesTaken++);
      cleanupSlot_ = RegisterInterruptCleanup(temporaryPath_);
    }
    errno = 0;
    file_.reset(CreateExclusiveFile(temporaryPath_, readers.ownerOnly));
    error = errno;
    FileCreationDone();
    if (file_) break;
    ReleaseInterruptCleanup(cleanupSlot_);
    cleanupSlot_ = -1;
    if (error != EEXIST) break;
  }
  if (!file_) {
    failure_ = {FileFailure::Step::kCreate, error};
    return;
  }
  state_ = State::kWriting;
  buffer_ = std::make_unique<char[]>(kBufferSize);
  buffered_ = 0;
  std::setvbuf(file_.get(), nullptr, _IONBF, 0);
  errno = 0;
  if (readers.group && !LetGroupRead(file_.get(), *readers.group)) {
    Fail(FileFailure::Step::kWrite, errno);
  }
}

bool ReplacingFile::Write(std::string_view bytes) {
  if (state_ != State::kWriting) return false;
  if (bytes.size() > kBufferSize - buffered_) {
    if (!WriteBuffered()) return false;
    // What would fill the buffer on its own goes to the stream at once.
    if (bytes.size() >= kBufferSize) return WriteToStream(bytes);
  }
  std::memcpy(buffer_.get() + buffered_, bytes.data(), bytes.size());
  buffered_ += bytes.size();
  return true;
}

bool ReplacingFile::WriteBuffered() {
  if (buffered_ == 0) return true;
  std::size_t size = std::exchange(buffered_, 0);
  return WriteToStream({buffer_.get(), size});
}

bool ReplacingFile::WriteToStream(std::string_view bytes) {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
    Fail(FileFailure::Step::kWrite, errno);
    return false;
  }
  // A large file's pages go for the disk while the rest is written (the stream is unbuffered).
  streamed_ += bytes.size();
  if (streamed_ - writtenBack_ >= kWriteBackStep) {
    StartWritingBack(file_.get(), writtenBack_, streamed_ - writtenBack_);
    writtenBack_ = streamed_;
  }
  return true;
}

bool ReplacingFile::Finish() {
  if (state_ != State::kWriting || !WriteBuffered()) return false;
  errno = 0;
  if (!SyncFile(file_.get())) {
    Fail(FileFailure::Step::kWrite, errno);
    return false;
  }
  synced_ = true;
  return FinishUnsynced();
}

bool ReplacingFile::SyncFinished() {
  if (state_ != State::kFinished) return false;
  if (synced_) return true;
  errno = 0;
  if (!SyncClosedFile(temporaryPath_)) {
    Fail(FileFailure::Step::kWrite, errno);
    return false;
  }
  synced_ = true;
  return true;
}

bool ReplacingFile::FinishUnsynced() {
  if (state_ != State::kWriting || !WriteBuffered()) return false;
  errno = 0;
  if (std::fflush(file_.get()) != 0 || std::ferror(file_.get())) {
    Fail(FileFailure::Step::kWrite, errno);
    return false;
  }
  StartWritingBack(file_.get(), writtenBack_, 0);
  errno = 0;
  int closed = std::fclose(file_.release());
  int error = errno;
  CloseStream();
  if (closed != 0) {
    Fail(FileFailure::Step::kWrite, error);
    return false;
  }
  state_ = State::kFinished;
  return true;
}

void ReplacingFile::KeepAccessOfReplaced() {
  if (state_ == State::kFinished) platform::KeepAccessOfReplaced(path_, temporaryPath_);
}

bool ReplacingFile::MoveIntoPlace() {
  if (!SyncFinished()) return false;
  errno = 0;
  if (!ReplaceFile(temporaryPath_, path_)) {
    Fail(FileFailure::Step::kMove, errno);
    return false;
  }
  state_ = State::kPlaced;
  ReleaseInterruptCleanup(cleanupSlot_);
  cleanupSlot_ = -1;
  return true;
}

void ReplacingFile::Fail(FileFailure::Step step, int error) {
  if (failure_.step == FileFailure::Step::kNone) failure_ = {step, error};
  Discard();
}

void ReplacingFile::Discard() {
  if (state_ == State::kWriting || state_ == State::kFinished) {
    CloseStream();
    RemoveFile(temporaryPath_);
    ReleaseInterruptCleanup(cleanupSlot_);
    cleanupSlot_ = -1;
  }
  state_ = State::kNone;
}

// The buffer is wiped once the stream is gone: it may have held a secret (the registry file's
// scrambled password).
void ReplacingFile::CloseStream() {
  file_.reset();
  if (buffer_) WipeBytes(buffer_.get(), kBufferSize);
  buffer_.reset();
  buffered_ = 0;
}

bool WriteFileWhole(const std::string& path, std::string_view bytes,
                    const NewFileReaders& readers, FileFailure& failure) {
  ReplacingFile file(path, readers);
  bool written = file.Write(bytes) && file.Close();
  failure = file.failure();
  return written;
}

}  // namespace platform
