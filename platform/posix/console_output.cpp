#include "platform/console_output.h"

namespace platform {

bool WriteText(std::FILE* stream, std::string_view text) {
  // True only when fwrite accepted every byte.
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

}  // namespace platform
