// ForegroundProgram: which program owns the window that has the focus.
//
// The answer is the file name of the executable of the process that owns the foreground window, such
// as "notepad.exe", or none when any step of the lookup fails: no foreground window, a window without
// a process, a process this program may not open (an elevated one when this program is not), or no
// file name. On Windows that is GetForegroundWindow, GetWindowThreadProcessId, OpenProcess and
// GetModuleFileNameExW; the stand-in of the Linux builds answers with a program path that tests and
// tools set (platform/standin/foreground_program.h).
//
// Thread safety: get_foreground_process_name may be called from any thread. The stand-in's setter may
// be called from any thread too.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace keltrin::platform {

class ForegroundProgram {
 public:
  virtual ~ForegroundProgram() = default;
  virtual std::optional<std::string> get_foreground_process_name() = 0;
};

// The process-wide lookup: the Win32 calls, or the settable stand-in on Linux.
ForegroundProgram& system_foreground_program();

// The file name of an executable's path as the system reports it in UTF-16: the text after the last
// "\" or "/", converted to UTF-8 with unpaired surrogates replaced by U+FFFD; none when the path ends
// in a separator or is empty.
std::optional<std::string> executable_file_name(std::u16string_view path);

}  // namespace keltrin::platform
