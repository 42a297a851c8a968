/*
 * Tests OperationQueue, where tickets are taken in order and operations submitted in any order
 * start in ticket order, one at a time. The next one starts only when the running operation's Done
 * is called. Recorder wraps the queue, records each started name and keeps each Done, so the test
 * decides when every operation ends. The cases cover released tickets, a Start that drops its
 * Done, and a Done called twice.
 */
#include "app/operation_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace keltrin::app {
namespace {

// Records which operations started and keeps their completions so the test decides when each ends.
struct Recorder {
  OperationQueue queue;
  std::vector<std::string> started;
  std::deque<std::optional<OperationQueue::Done>> pending;  // stable while a completion starts the next

  // The Start records its name and stores the Done without calling it, so the queue stays busy
  // until the test calls finish.
  OperationQueue::Start op(std::string name) {
    return [this, name](OperationQueue::Done done) {
      started.push_back(name);
      pending.emplace_back(std::move(done));
    };
  }
  // Index is in start order: 0 is the first operation that started. at() throws on an index with
  // no stored Done.
  void finish(std::size_t index) { (*pending.at(index))(); }
};

TEST(OperationQueue, StartsInTicketOrderOneAtATime) {
  Recorder r;
  auto a = r.queue.take();
  auto b = r.queue.take();
  auto c = r.queue.take();
  // Submitting c and b first starts nothing, because ticket a is lowest and has no operation yet.
  r.queue.submit(c, r.op("c"));
  r.queue.submit(b, r.op("b"));
  EXPECT_TRUE(r.started.empty()) << "ticket a is still outstanding";
  r.queue.submit(a, r.op("a"));
  EXPECT_EQ(r.started, (std::vector<std::string>{"a"})) << "b waits until a has finished";
  // Finishing a (pending[0]) starts b, whose Done lands at pending[1].
  r.finish(0);
  EXPECT_EQ(r.started, (std::vector<std::string>{"a", "b"}));
  r.finish(1);
  EXPECT_EQ(r.started, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(OperationQueue, ReleasedTicketsAndDroppedCompletionsDoNotStall) {
  Recorder r;
  auto a = r.queue.take();
  auto b = r.queue.take();
  auto c = r.queue.take();
  r.queue.submit(c, r.op("c"));
  // Releasing a gives up the ticket without an operation, but c still waits behind b.
  r.queue.release(a);
  EXPECT_TRUE(r.started.empty());
  // An operation whose run time drops it without running still counts as finished.
  r.queue.submit(b, [](OperationQueue::Done) {});
  // pending[0] is now c's Done, since b never stored one.
  EXPECT_EQ(r.started, (std::vector<std::string>{"c"}));
  r.finish(0);
  // Ticket d is taken after c is running, and it starts as soon as c finishes.
  auto d = r.queue.take();
  r.queue.submit(d, r.op("d"));
  EXPECT_EQ(r.started, (std::vector<std::string>{"c", "d"}));
}

TEST(OperationQueue, CallingDoneTwiceCountsOnce) {
  Recorder r;
  auto a = r.queue.take();
  auto b = r.queue.take();
  auto c = r.queue.take();
  r.queue.submit(a, r.op("a"));
  r.queue.submit(b, r.op("b"));
  r.queue.submit(c, r.op("c"));
  r.finish(0);
  // The repeated call must be ignored: counting it as b's completion would start c while b still
  // runs.
  r.finish(0);
  EXPECT_EQ(r.started, (std::vector<std::string>{"a", "b"})) << "c must wait for b";
}

}  // namespace
}  // namespace keltrin::app
