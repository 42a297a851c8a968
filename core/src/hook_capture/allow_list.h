// The target-program allow-list: whether the program that owns the foreground window may receive the
// armed macro.
//
// An empty list allows every program. Otherwise a program is allowed when any entry, lower-cased,
// occurs in its lower-cased executable file name ("notepad" allows "Notepad.exe" and
// "notepad++.exe"); an empty entry allows every name; a program without a name (the lookup failed)
// is refused. Lower-casing is the full Unicode mapping on both sides.
//
// Thread safety: a pure function.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace keltrin::hook_capture {

bool program_allowed(const std::vector<std::string>& allowlist,
                     const std::optional<std::string>& program_name);

}  // namespace keltrin::hook_capture
