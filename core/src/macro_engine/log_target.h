// The log target of every line the macro engine writes.
//
// Thread safety: a constant.
#pragma once

#include <string_view>

namespace keltrin::macro_engine {

inline constexpr std::string_view kLogTarget = "keltrin_lib::macro_engine";

}  // namespace keltrin::macro_engine
