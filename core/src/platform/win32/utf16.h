// UTF-8 text to the UTF-16 the wide Win32 calls take.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace keltrin::platform::win32 {

inline std::wstring to_utf16(std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

}  // namespace keltrin::platform::win32
