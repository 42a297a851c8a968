#include <windows.h>

// psapi.h needs the types of windows.h.
#include <psapi.h>

#include <array>

#include "platform/foreground_program.h"
#include "platform/win32/foreground_program.h"

namespace keltrin::platform {
namespace {

class Win32ForegroundProgram final : public ForegroundProgram {
 public:
  // Each failing step gives none: a program we cannot name cannot be matched against the allow-list.
  std::optional<std::string> get_foreground_process_name() override {
    HWND window = GetForegroundWindow();
    if (window == nullptr) return std::nullopt;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == 0) return std::nullopt;
    return process_executable_name(pid);
  }
};

}  // namespace

std::optional<std::string> process_executable_name(std::uint32_t process_id) {
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id);
  if (process == nullptr) return std::nullopt;
  std::array<wchar_t, 1024> buffer{};
  const DWORD length =
      GetModuleFileNameExW(process, nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  CloseHandle(process);
  if (length == 0) return std::nullopt;
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  return executable_file_name(std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), length));
}

ForegroundProgram& system_foreground_program() {
  static Win32ForegroundProgram* program = new Win32ForegroundProgram;  // never destroyed
  return *program;
}

}  // namespace keltrin::platform
