// Shared pieces of the repositories: the `updated_at` time stamp.
//
// Thread safety: pure functions.
#pragma once

#include <chrono>
#include <cstdint>

namespace keltrin::repository {

// The wall clock in whole seconds since 1970-01-01 00:00 UTC, truncated; a clock set before 1970
// gives 0.
inline std::int64_t unix_seconds_now() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

}  // namespace keltrin::repository
