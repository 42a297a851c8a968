// The log target of the application's own lines: start-up, the update check and the commands.
//
// Thread safety: a constant.
#pragma once

#include <string_view>

namespace keltrin::app {

inline constexpr std::string_view kLogTarget = "keltrin_lib";

}  // namespace keltrin::app
