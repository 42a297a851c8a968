#include <gtest/gtest.h>

#include <memory>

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

TEST(WakeSignal, NotificationFromAnotherThreadEndsAWaitWithoutDeadline) {
  std::shared_ptr<WakeSignal> signal = make_wake_signal();
  auto notifier = util::spawn_thread(util::StackSize::k2MiB, [signal] { signal->notify(); });
  ASSERT_TRUE(notifier);
  EXPECT_TRUE(signal->wait_until(kForever));
  notifier->join();
}

}  // namespace
}  // namespace keltrin::platform
