#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/thread_control.h"
#include "util/thread.h"

namespace keltrin::platform {
namespace {

constexpr Duration kMs = kNanosPerMilli;

TEST(WakeSignal, TimedWaitRunsToItsDeadlineWithoutANotification) {
  auto signal = make_wake_signal();
  const Instant deadline = system_clock().now() + 5 * kMs;
  bool notified = false;
  // An early return is allowed; what the caller sees, after waiting again, is the deadline reached.
  while (system_clock().now() < deadline) notified = notified || signal->wait_until(deadline);
  EXPECT_FALSE(notified);
  EXPECT_FALSE(signal->wait_until(system_clock().now() - kMs)) << "a past deadline does not wait";
}

TEST(WakeSignal, NotificationBeforeTheWaitIsKeptOnceAndDoesNotAddUp) {
  auto signal = make_wake_signal();
  signal->notify();
  signal->notify();
  EXPECT_TRUE(signal->wait_until(kForever)) << "would block for ever if the notification were lost";
  EXPECT_FALSE(signal->wait_until(system_clock().now() + kMs));
}

TEST(WakeSignal, TimedWaitAfterANotifiedOneStillRunsToItsDeadline) {
  // The first wait's timer is still running when the notification ends it, and fires while nobody
  // waits; the next wait is not taken for notified and, waited again as callers do, keeps its time.
  auto signal = make_wake_signal();
  signal->notify();
  EXPECT_TRUE(signal->wait_until(system_clock().now() + 2 * kMs));
  const Instant first_timer_fired = system_clock().now() + 3 * kMs;
  while (system_clock().now() < first_timer_fired) {
  }
  const Instant deadline = system_clock().now() + 5 * kMs;
  bool notified = false;
  while (system_clock().now() < deadline) notified = notified || signal->wait_until(deadline);
  EXPECT_FALSE(notified);
}

TEST(WakeSignal, NotificationFromAnotherThreadEndsAWaitWithoutDeadline) {
  std::shared_ptr<WakeSignal> signal = make_wake_signal();
  auto notifier = util::spawn_thread(util::StackSize::k2MiB, [signal] { signal->notify(); });
  ASSERT_TRUE(notifier);
  EXPECT_TRUE(signal->wait_until(kForever));
  notifier->join();
}

// A signal on a clock of its own: the i-th wait ends at its deadline plus lateness[i], or at once with a
// notification if it is the scripted one.
class ScriptedSignal final : public WakeSignal, public Clock {
 public:
  ScriptedSignal(std::vector<Duration> lateness, int notified_wait)
      : lateness_(std::move(lateness)), notified_wait_(notified_wait) {}

  Instant now() override { return now_; }
  void notify() override { pending_ = true; }
  bool wait_until(Instant deadline) override {
    const int i = waits_++;
    if (i == notified_wait_) {
      now_ += 1'000;
      return true;
    }
    now_ = deadline + lateness_.at(static_cast<std::size_t>(i));
    return false;
  }

  int waits() const { return waits_; }
  bool pending() const { return pending_; }

 private:
  std::vector<Duration> lateness_;
  int notified_wait_;
  Instant now_ = 1'000 * kMs;
  int waits_ = 0;
  bool pending_ = false;
};

TEST(WakeSignal, MeasuredLatenessIsTheLatestWakeAndANotificationEndsTheMeasuring) {
  constexpr Duration kUs = 1'000;
  struct Case {
    std::string name;
    std::vector<Duration> lateness;
    int notified_wait;  // -1: none
    Duration expected;
    int expected_waits;
  };
  const std::vector<Case> cases = {
      {"punctual", {0, 0, 0, 0}, -1, 0, 4},
      {"a 15.6 ms timer", {14'600 * kUs, 14'600 * kUs, 14'600 * kUs, 14'600 * kUs}, -1, 14'600 * kUs, 4},
      {"the latest wake counts", {100 * kUs, 2 * kMs, 300 * kUs, 50 * kUs}, -1, 2 * kMs, 4},
      {"an early wake is waited again", {-400 * kUs, 200 * kUs, 0, 0, 0}, -1, 200 * kUs, 5},
      {"a notification ends it", {300 * kUs, 500 * kUs}, 2, 500 * kUs, 3},
      {"notified before the first wait ends", {}, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSignal signal(c.lateness, c.notified_wait);
    EXPECT_EQ(measure_wake_lateness(signal, signal, 4, kMs), c.expected);
    EXPECT_EQ(signal.waits(), c.expected_waits);
    EXPECT_EQ(signal.pending(), c.notified_wait >= 0) << "the notification is handed on";
  }
}

}  // namespace
}  // namespace keltrin::platform
