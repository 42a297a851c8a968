/*
 * Checks make_channel's pair: order, draining before Closed, Empty while any sender copy lives,
 * failing sends once the receiver is gone, timeouts, the wake hook and per-sender order across
 * producer threads; then that spawn_thread and spawn_detached run their bodies.
 */
#include "util/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "util/thread.h"

namespace keltrin::util {
namespace {

using namespace std::chrono_literals;

TEST(Channel, DeliversInOrderAndDrainsBeforeReportingClosed) {
  auto [tx, rx] = make_channel<int>();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(tx.send(i));
  { auto drop = std::move(tx); }
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(rx.ready());
    auto got = rx.recv();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, i);
  }
  // A closed channel still reports ready, so a waiter wakes to see Closed.
  EXPECT_TRUE(rx.ready()) << "closed";
  EXPECT_EQ(rx.recv().error(), RecvError::Closed);
  EXPECT_EQ(rx.try_recv().error(), RecvError::Closed);
  EXPECT_EQ(rx.recv_for(1h).error(), RecvError::Closed);
}

TEST(Channel, EmptyIsNotClosedWhileAnySenderLives) {
  auto [tx, rx] = make_channel<int>();
  Sender<int> copy = tx;
  { auto drop = std::move(tx); }
  EXPECT_EQ(rx.try_recv().error(), RecvError::Empty);
  // Zero and negative timeouts return Empty at once.
  EXPECT_EQ(rx.recv_for(0ns).error(), RecvError::Empty);
  EXPECT_EQ(rx.recv_for(-5ms).error(), RecvError::Empty);
  EXPECT_FALSE(rx.ready());
  ASSERT_TRUE(copy.send(7));
  EXPECT_TRUE(rx.ready());
  EXPECT_EQ(*rx.try_recv(), 7);
}

TEST(Channel, SendFailsOnceTheReceiverIsGoneAndReleasesTheMessage) {
  auto [tx, rx] = make_channel<std::shared_ptr<int>>();
  auto payload = std::make_shared<int>(1);
  ASSERT_TRUE(tx.send(payload));
  { auto drop = std::move(rx); }
  // Dropping the receiver frees the queued copy, leaving only the test's own.
  EXPECT_EQ(payload.use_count(), 1) << "queued messages are released with the receiver";
  // The failed send keeps no copy, so use_count stays 1.
  auto sent = tx.send(payload);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), kChannelClosedText);
  EXPECT_EQ(payload.use_count(), 1);
}

TEST(Channel, TimedReceiveWaitsAtLeastItsTimeout) {
  auto [tx, rx] = make_channel<int>();
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(rx.recv_for(20ms).error(), RecvError::Empty);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 20ms);
}

TEST(Channel, HugeTimeoutStillWaitsForTheMessage) {
  auto [tx, rx] = make_channel<int>();
  // The helper posts only once told to, so the receive below usually starts waiting first; a
  // timeout that overflowed would then return Empty at once.
  auto [go_tx, go_rx] = make_channel<int>();
  // The capture copies tx, so the channel stays open and the receive below can end only with the
  // message.
  auto sender = spawn_thread(StackSize::k2MiB, [tx = tx, go = std::move(go_rx)]() mutable {
    (void)go.recv();
    (void)tx.send(3);
  });
  ASSERT_TRUE(sender);
  ASSERT_TRUE(go_tx.send(0));
  auto got = rx.recv_for(std::chrono::nanoseconds::max());
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 3);
}

TEST(Channel, BlockedReceiverWakesWhenTheLastSenderGoes) {
  auto [tx, rx] = make_channel<int>();
  auto [go_tx, go_rx] = make_channel<int>();
  // tx is moved in, so this thread holds the last sender and its drop is what wakes the blocked
  // recv with Closed.
  auto dropper = spawn_thread(StackSize::k2MiB, [tx = std::move(tx), go = std::move(go_rx)]() mutable {
    (void)go.recv();
    auto drop = std::move(tx);
  });
  ASSERT_TRUE(dropper);
  ASSERT_TRUE(go_tx.send(0));
  EXPECT_EQ(rx.recv().error(), RecvError::Closed);
}

TEST(Channel, WakeHookHearsEverySendAndTheLastSenderGoing) {
  auto [tx, rx] = make_channel<int>();
  int wakes = 0;
  // Counts each call: one per send and one when the last sender goes.
  rx.set_wake_hook([&] { ++wakes; });
  Sender<int> copy = tx;
  ASSERT_TRUE(tx.send(1));
  ASSERT_TRUE(copy.send(2));
  EXPECT_EQ(wakes, 2);
  { auto drop = std::move(tx); }
  EXPECT_EQ(wakes, 2) << "a sender going while another lives closes nothing";
  { auto drop = std::move(copy); }
  EXPECT_EQ(wakes, 3);
  EXPECT_EQ(*rx.try_recv(), 1);
  EXPECT_EQ(*rx.try_recv(), 2);
  EXPECT_EQ(rx.try_recv().error(), RecvError::Closed);
}

TEST(Channel, ManyProducersKeepEachSendersOrder) {
  constexpr int kThreads = 4, kEach = 2000;
  auto [tx, rx] = make_channel<std::pair<int, int>>();
  std::vector<Thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread gets its own copy; the loop below ends on Closed only once every copy is gone.
    auto thread = spawn_thread(StackSize::k2MiB, [tx = tx, t] {
      for (int i = 0; i < kEach; ++i) (void)tx.send({t, i});
    });
    ASSERT_TRUE(thread);
    threads.push_back(std::move(*thread));
  }
  { auto drop = std::move(tx); }
  std::vector<int> next(kThreads, 0);
  int total = 0;
  while (auto got = rx.recv()) {
    // next[t] is the index expected next from thread t; threads may interleave, so {1,0}, {0,0},
    // {1,1} passes while {0,1} arriving first fails.
    EXPECT_EQ(got->second, next[got->first]++);
    ++total;
  }
  EXPECT_EQ(total, kThreads * kEach);
}

TEST(SpawnThread, RunsTheBodyWithTheRequestedStack) {
  // 1 MiB of locals would overflow a default-sized stack on some systems but fits in 2 MiB.
  std::atomic<int> result{0};
  auto thread = spawn_thread(StackSize::k2MiB, [&] {
    // volatile keeps the array and its writes from being optimised away, so both ends of the 1 MiB
    // are touched.
    volatile char big[1 << 20];
    big[0] = 1;
    big[sizeof(big) - 1] = 2;
    result = big[0] + big[sizeof(big) - 1];
  });
  ASSERT_TRUE(thread);
  thread->join();
  EXPECT_EQ(result, 3);
}

TEST(SpawnThread, DetachedThreadRuns) {
  auto [tx, rx] = make_channel<int>();
  // The channel is the only link to the detached thread; receiving 42 shows its body ran.
  ASSERT_TRUE(spawn_detached(StackSize::k8MiB, [tx = std::move(tx)] { (void)tx.send(42); }));
  auto got = rx.recv();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 42);
}

}  // namespace
}  // namespace keltrin::util
