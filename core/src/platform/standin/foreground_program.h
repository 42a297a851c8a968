// The stand-in foreground program of the Linux builds: tests and tools say which program has the
// focus by its full path, as the system would report it.
//
// Thread safety: may be called from any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/foreground_program.h"

namespace keltrin::platform {

// None means there is no foreground window. At start there is none.
void set_standin_foreground_program(std::optional<std::u16string> path);

}  // namespace keltrin::platform
