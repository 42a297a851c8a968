// The steps of the Win32 foreground lookup after the window: the executable's file name of a
// process by its id. Declared for the windows build's tests, which can name their own process where
// the desktop has no windows (a headless Wine).
//
// Thread safety: may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace keltrin::platform {

// None when the process cannot be opened for reading (an elevated one, from a program that is not)
// or has no file name.
std::optional<std::string> process_executable_name(std::uint32_t process_id);

}  // namespace keltrin::platform
