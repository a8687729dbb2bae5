#include "platform/profile_file.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/windows/wide_text.h"

namespace platform {

// Through the wide call, so that a value holds every letter of a file saved as Unicode (UTF-16)
// whatever the code page; the value in UTF-8 is cut to size - 1 bytes, as the A call cuts it.
std::uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* defaultText, char* buffer,
                                       std::uint32_t size, const char* fileName) {
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  // The listing forms (a null section or key) are not served, as by the stand-in elsewhere.
  if (section == nullptr || key == nullptr) return 0;
  std::wstring wideSection = WideFromUtf8(section);
  std::wstring wideKey = WideFromUtf8(key);
  std::wstring wideDefault = WideFromUtf8(defaultText != nullptr ? defaultText : "");
  std::wstring wideFile = WideFromUtf8(fileName != nullptr ? fileName : "");
  // The call says nothing of a value cut to fit: a buffer is grown until a value of fewer
  // characters than it holds comes back.
  std::wstring value(256, L'\0');
  DWORD length = 0;
  for (;;) {
    length = GetPrivateProfileStringW(wideSection.c_str(), wideKey.c_str(), wideDefault.c_str(),
                                      value.data(), static_cast<DWORD>(value.size()),
                                      wideFile.c_str());
    if (length + 1 < value.size() || value.size() >= 65536) break;
    value.resize(value.size() * 2);
  }
  std::string text = Utf8FromWide({value.data(), length});
  std::size_t copied = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  // The password is read here too.
  WipeBytes(value.data(), value.size() * sizeof(wchar_t));
  WipeBytes(text.data(), text.size());
  return static_cast<std::uint32_t>(copied);
}

std::uint32_t GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                                    const char* fileName) {
  return ::GetPrivateProfileIntW(WideFromUtf8(section != nullptr ? section : "").c_str(),
                                 WideFromUtf8(key != nullptr ? key : "").c_str(), defaultValue,
                                 WideFromUtf8(fileName != nullptr ? fileName : "").c_str());
}

}  // namespace platform
