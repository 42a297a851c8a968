// Windows: the address goes to the shell's "open" verb, which starts the registered handler.
#include "platform/open_url.h"

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cstdint>

#include <fmt/format.h>

#include "platform/win32/utf16.h"

namespace keltrin::platform {

Result<void> open_url(std::string_view url) {
  const std::wstring address = win32::to_utf16(url);
  const auto code = reinterpret_cast<std::intptr_t>(
      ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success with a value above 32.
  if (code <= 32) return Err(fmt::format("could not open the address: error {}", code));
  return {};
}

}  // namespace keltrin::platform
