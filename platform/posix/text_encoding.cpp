/*
 * Converts text between UTF-8 and UTF-16LE with iconv and reads whole files into memory. Each
 * conversion opens its own converter, feeds the input through a fixed stack buffer in rounds and
 * appends each round's output. UniqueFd closes the file read by ReadWholeFile while keeping the
 * errno of a failed read.
 */
#include "platform/text_encoding.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/platform.h"

namespace platform {
namespace {

// An open file descriptor, closed at the end of its scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    int savedErrno = errno;  // callers look at errno after a failed read
    if (fd_ >= 0) close(fd_);
    errno = savedErrno;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string Utf16LeToUtf8(std::string_view bytes) {
  std::string result;
  iconv_t raw = iconv_open("UTF-8", "UTF-16LE");
  if (raw == reinterpret_cast<iconv_t>(-1)) return result;
  // The unique_ptr closes the converter on every return path.
  std::unique_ptr<void, int (*)(iconv_t)> converter(raw, iconv_close);

  // An odd last byte cannot form a unit and is dropped; e.g. 5 bytes convert as 4.
  std::string input(bytes.substr(0, bytes.size() & ~static_cast<std::size_t>(1)));
  char* in = input.data();
  std::size_t inLeft = input.size();
  char chunk[4096];
  while (inLeft > 0) {
    char* out = chunk;
    std::size_t outLeft = sizeof chunk;
    std::size_t done = iconv(converter.get(), &in, &inLeft, &out, &outLeft);
    result.append(chunk, sizeof chunk - outLeft);
    // A result other than -1 means all remaining input was converted.
    if (done != static_cast<std::size_t>(-1)) break;
    // E2BIG only means the chunk filled; its output is already appended, so the loop goes on with
    // a fresh chunk.
    if (errno == E2BIG) continue;
    // A lone surrogate or a cut-off pair: one '?' for the unit, as Windows does.
    result.push_back('?');
    // Never skips more bytes than are left.
    std::size_t skip = inLeft < 2 ? inLeft : 2;
    in += skip;
    inLeft -= skip;
  }
  return result;
}

bool Utf8ToUtf16Le(std::string_view text, std::string& bytes) {
  bytes.clear();
  iconv_t raw = iconv_open("UTF-16LE", "UTF-8");
  if (raw == reinterpret_cast<iconv_t>(-1)) return false;
  std::unique_ptr<void, int (*)(iconv_t)> converter(raw, iconv_close);
  std::string input(text);
  char* in = input.data();
  std::size_t inLeft = input.size();
  char chunk[4096];
  while (inLeft > 0) {
    char* out = chunk;
    std::size_t outLeft = sizeof chunk;
    std::size_t done = iconv(converter.get(), &in, &inLeft, &out, &outLeft);
    bytes.append(chunk, sizeof chunk - outLeft);
    if (done != static_cast<std::size_t>(-1)) break;
    // Invalid or cut-off UTF-8 ends the conversion: the output is emptied and, with inLeft still
    // nonzero, the call returns false.
    if (errno != E2BIG) {
      bytes.clear();
      break;
    }
  }
  // The text may be a file that holds a secret.
  WipeBytes(input.data(), input.size());
  WipeBytes(chunk, sizeof chunk);
  // True only when all input was converted; empty text gives true with no bytes.
  return inLeft == 0;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  char chunk[65536];
  for (;;) {
    ssize_t count = read(fd.get(), chunk, sizeof chunk);
    // read returns 0 only at the end of the file, when bytes holds it whole.
    if (count == 0) return true;
    if (count < 0) {
      if (errno == EINTR) continue;
      // On failure bytes keeps what was read so far, and errno tells why, kept through the closing
      // of fd.
      return false;
    }
    bytes.append(chunk, static_cast<std::size_t>(count));
  }
}

}  // namespace platform
