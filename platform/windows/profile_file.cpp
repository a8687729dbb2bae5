#include "platform/profile_file.h"

#include <windows.h>

namespace platform {

std::uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* defaultText, char* buffer,
                                       std::uint32_t size, const char* fileName) {
  // The listing forms (a null section or key) are not served, as by the stand-in elsewhere.
  if (section == nullptr || key == nullptr) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return 0;
  }
  return ::GetPrivateProfileStringA(section, key, defaultText, buffer, size, fileName);
}

std::uint32_t GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                                    const char* fileName) {
  return ::GetPrivateProfileIntA(section, key, defaultValue, fileName);
}

}  // namespace platform
