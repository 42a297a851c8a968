// Starting an installer with CreateProcessW.
#include "platform/process_launch.h"

#include <windows.h>

#include <cstdio>

#include <fmt/format.h>

#include "platform/win32/utf16.h"

namespace keltrin::platform {
namespace {

// One argument as the C runtime's command-line parser reads it back: quoted when it holds white
// space or quotes, with backslashes doubled only where they precede a quote.
void append_argument(std::wstring& line, const std::wstring& argument) {
  // Arguments are joined by single spaces; the first one, the program itself, has none before it.
  if (!line.empty()) line += L' ';
  // An empty argument falls through to the quoted path and becomes "", so it still counts as one
  // argument.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held until the next character shows how to write them: a run of n before a
    // quote becomes 2n+1, so one becomes three followed by the quote; before anything else the n
    // stay as they are.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

Result<std::filesystem::path> resolve(const std::filesystem::path& program) {
  // A bare file name is taken from the system folder, not from the search path; a name with any
  // folder is used unchanged.
  if (program.has_parent_path()) return program;
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // A result of MAX_PATH or more is the size the folder needs, so the buffer was too short.
  if (length == 0 || length >= MAX_PATH) return Err("the system folder is unknown");
  return std::filesystem::path(std::wstring(folder, length)) / program;
}

class Win32Launcher final : public ProcessLauncher {
 public:
  Result<void> launch(const ProcessLaunch& request) override {
    KELTRIN_TRY_ASSIGN(const std::filesystem::path program, resolve(request.program));
    std::wstring line;
    append_argument(line, program.wstring());
    for (const auto& argument : request.arguments) append_argument(line, win32::to_utf16(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.wstring().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
      const DWORD error = GetLastError();
      const auto name = program.u8string();
      return Err(fmt::format("could not start {}: error {}", std::string(name.begin(), name.end()), error));
    }
    // The child is not waited on; both handles are closed at once and it keeps running.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
  }
};

}  // namespace

ProcessLauncher& system_process_launcher() {
  static auto* launcher = new Win32Launcher();
  return *launcher;
}

void exit_process(int code) {
  prepare_for_exit();
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(code));
}

bool installer_needs_exit() {
  return true;
}

}  // namespace keltrin::platform
