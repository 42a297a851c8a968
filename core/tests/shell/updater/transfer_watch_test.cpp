// The limits both HTTP clients hold a request to, on virtual time: the watch is only ever told the
// time, so each bound is asserted to the millisecond.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "shell/updater/http_client.h"
#include "shell/updater/updater.h"

namespace keltrin::shell::updater {
namespace {

using namespace std::chrono_literals;
using Clock = TransferWatch::Clock;

struct Arrival {
  std::chrono::milliseconds at;
  std::uint64_t bytes;
};

// Feeds the pieces at their times and gives the first moment (on a 1 ms grid, up to `horizon`) at
// which the watch calls the request overdue, with its text.
std::optional<std::pair<std::chrono::milliseconds, std::string>> first_overdue(
    const RequestLimits& limits, const std::vector<Arrival>& arrivals, std::chrono::milliseconds horizon) {
  const Clock::time_point start{};
  TransferWatch watch(limits, start);
  std::size_t next = 0;
  for (auto now = 0ms; now <= horizon; now += 1ms) {
    for (; next < arrivals.size() && arrivals[next].at == now; ++next)
      watch.received(arrivals[next].bytes, start + now);
    if (auto late = watch.overdue(start + now)) return std::pair{now, *late};
  }
  return std::nullopt;
}

// One byte every half second, as a server that trickles sends it.
std::vector<Arrival> trickle(std::chrono::milliseconds until) {
  std::vector<Arrival> arrivals;
  for (auto at = 500ms; at <= until; at += 500ms) arrivals.push_back({at, 1});
  return arrivals;
}

TEST(TransferWatch, EndsARequestAtItsBoundWithTheReason) {
  const std::string description_late = "no complete answer within 60 s";
  const std::string package_stalled = "the transfer stalled: less than 1024 bytes arrived in 30 s";
  const struct {
    const char* what;
    RequestLimits limits;
    std::vector<Arrival> arrivals;
    std::optional<std::pair<std::chrono::milliseconds, std::string>> ends;
  } cases[] = {
      {"a description that never comes", kDescriptionLimits, {}, {{60s, description_late}}},
      {"a description that trickles", kDescriptionLimits, trickle(120s), {{60s, description_late}}},
      {"a description that keeps coming fast",
       kDescriptionLimits,
       {{10s, 4096}, {20s, 4096}, {30s, 4096}, {40s, 4096}, {50s, 4096}, {59s, 4096}},
       {{60s, description_late}}},
      {"a package that never comes", kPackageLimits, {}, {{30s, package_stalled}}},
      {"a package that trickles", kPackageLimits, trickle(120s), {{30s, package_stalled}}},
      // Each kibibyte starts the window anew: the stall is counted from the last one.
      {"a package that stops after two kibibytes",
       kPackageLimits,
       {{10s, 1024}, {25s, 1024}},
       {{55s, package_stalled}}},
      {"a package that comes slowly but steadily",
       kPackageLimits,
       {{20s, 1024}, {40s, 1024}, {60s, 1024}, {80s, 1024}, {100s, 1024}, {120s, 1024}},
       std::nullopt},
      // Smaller pieces count together towards the kibibyte.
      {"a package in small pieces",
       kPackageLimits,
       {{10s, 512}, {20s, 512}, {40s, 600}, {45s, 424}},
       {{75s, package_stalled}}},
      {"limits the harness gives",
       {1500ms, 250ms, 10},
       {{200ms, 10}, {400ms, 10}},
       {{650ms, "the transfer stalled: less than 10 bytes arrived in 250 ms"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(first_overdue(c.limits, c.arrivals, 125s), c.ends) << c.what;
}

TEST(TransferWatch, TimeLeftIsTheNearerBoundRoundedUp) {
  const Clock::time_point start{};
  TransferWatch both({10s, 3s, 1024}, start);
  EXPECT_EQ(both.time_left(start), 3s);
  both.received(2048, start + 2s);
  EXPECT_EQ(both.time_left(start + 2s + 499500us), 2501ms) << "rounded up to a whole millisecond";
  both.received(2048, start + 8s);
  EXPECT_EQ(both.time_left(start + 9s), 1s) << "the overall bound is the nearer now";
  EXPECT_EQ(both.time_left(start + 11s), 0ms);
  EXPECT_EQ(TransferWatch({}, start).time_left(start + 1h), std::nullopt);
}

}  // namespace
}  // namespace keltrin::shell::updater
