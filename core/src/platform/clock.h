// Clock: the monotonic clock the runtime times everything with, in nanoseconds.
//
// An `Instant` is a count of nanoseconds on a monotonic clock with an arbitrary origin; a duration is a
// signed count of nanoseconds. Macro timings come from 64-bit millisecond counts that can exceed what
// nanoseconds can hold, so every sum of an instant and a duration saturates instead of wrapping: an
// instant that would lie beyond the end of time is the end of time (kForever), which no clock reaches.
//
// Thread safety: `system_clock()` may be read from any thread at any time.
#pragma once

#include <cstdint>
#include <limits>

namespace keltrin::platform {

using Instant = std::int64_t;   // nanoseconds since the clock's origin
using Duration = std::int64_t;  // nanoseconds

inline constexpr Instant kForever = std::numeric_limits<Instant>::max();
inline constexpr Duration kNanosPerMilli = 1'000'000;

// a + b, clamped to the range of Instant instead of overflowing.
constexpr Instant saturating_add(Instant a, Duration b) {
  Instant sum;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? kForever : std::numeric_limits<Instant>::min();
  return sum;
}

// An unsigned count of milliseconds as nanoseconds, clamped to the largest duration.
constexpr Duration millis_saturating(std::uint64_t ms) {
  constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(kForever) / kNanosPerMilli;
  return ms > kLimit ? kForever : static_cast<Duration>(ms) * kNanosPerMilli;
}

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() = 0;
};

// The process's monotonic clock: QueryPerformanceCounter on Windows, CLOCK_MONOTONIC elsewhere.
Clock& system_clock();

}  // namespace keltrin::platform
