#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "shell/runtime.h"

namespace keltrin::shell {
namespace {

using namespace std::chrono_literals;

template <class T>
T await(std::future<T>& future) {
  EXPECT_EQ(future.wait_for(10s), std::future_status::ready) << "the runtime stalled";
  return future.get();
}

TEST(Runtime, BlockingWorkRunsOffTheWorkersAndItsContinuationOnOne) {
  Runtime runtime({.workers = 2, .blocking_threads = 2});
  struct Seen {
    bool then_on_worker;
    std::thread::id work_thread;
  };
  std::promise<Seen> done;
  auto future = done.get_future();
  runtime.spawn([&] {
    runtime.spawn_blocking<std::thread::id>(
        [&] {
          EXPECT_TRUE(runtime.on_blocking_pool());
          EXPECT_FALSE(runtime.on_worker());
          return std::this_thread::get_id();
        },
        [&](Result<std::thread::id> id) {
          done.set_value({runtime.on_worker(), id.value()});
        });
  });
  const auto seen = await(future);
  EXPECT_TRUE(seen.then_on_worker);
  EXPECT_NE(seen.work_thread, std::this_thread::get_id());
  EXPECT_FALSE(runtime.on_worker());
}

TEST(Runtime, AWorkerIsFreeWhileBlockingWorkWaits) {
  // One worker: if spawn_blocking held it, the task that releases the blocking work could never run.
  Runtime runtime({.workers = 1, .blocking_threads = 1});
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<int> result;
  auto future = result.get_future();
  runtime.spawn([&] {
    runtime.spawn_blocking<int>(
        [released] {
          released.wait();
          return 42;
        },
        [&](Result<int> value) { result.set_value(value.value()); });
  });
  runtime.spawn([&] { release.set_value(); });
  EXPECT_EQ(await(future), 42);
}

TEST(Runtime, BlockingWorkStartsInTheOrderItWasHandedOver) {
  std::vector<int> order;
  {
    Runtime runtime({.workers = 3, .blocking_threads = 1});
    for (int i = 0; i < 50; ++i)
      runtime.spawn_blocking<void>([&order, i] { order.push_back(i); }, [](Result<void>) {});
  }  // the destructor finishes what was handed over
  std::vector<int> expected(50);
  for (int i = 0; i < 50; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
}

TEST(Runtime, OperationsChainedOnTheirContinuationsKeepTheirOrderAcrossThreads) {
  // How ordered database work is built on the runtime: the next operation is handed over when the
  // previous one's continuation runs, whichever worker or blocking thread the pieces land on.
  Runtime runtime({.workers = 4, .blocking_threads = 4});
  std::mutex mutex;
  std::vector<int> order;
  std::promise<void> finished;
  std::function<void(int)> next = [&](int i) {
    if (i == 100) return finished.set_value();
    runtime.spawn_blocking<void>(
        [&, i] {
          std::lock_guard lock(mutex);
          order.push_back(i);
        },
        [&, i](Result<void>) { next(i + 1); });
  };
  runtime.spawn([&] { next(0); });
  auto future = finished.get_future();
  await(future);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(Runtime, FailuresOfWorkBecomeErrorsAndThePoolsGoOn) {
  Runtime runtime({.workers = 1, .blocking_threads = 1});
  const struct {
    std::function<int()> work;
    const char* error;
  } cases[] = {
      {[]() -> int { throw std::runtime_error("boom"); }, "task panicked: boom"},
      {[]() -> int { throw 7; }, "task panicked"},
  };
  for (const auto& c : cases) {
    std::promise<Result<int>> outcome;
    auto future = outcome.get_future();
    runtime.spawn_blocking<int>(c.work, [&](Result<int> r) { outcome.set_value(std::move(r)); });
    const auto result = await(future);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
  }
  // A task that throws is dropped; the worker takes the next one.
  runtime.spawn([] { throw std::runtime_error("task"); });
  std::promise<int> later;
  auto future = later.get_future();
  runtime.spawn_blocking<int>([] { return 1; }, [&](Result<int> r) { later.set_value(r.value()); });
  EXPECT_EQ(await(future), 1);
}

// A worker the system refuses to create ends the program as a panic does, with the system's reason,
// rather than aborting through an escaped exception.
TEST(RuntimeDeathTest, AThreadThatCannotBeCreatedEndsTheProgramWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string reason = std::generic_category().message(EAGAIN);
  EXPECT_EXIT(
      {
        int made = 0;
        ThreadPool pool(3, "worker", [&made](std::function<void()> loop) {
          if (++made == 2) throw std::system_error(EAGAIN, std::generic_category());
          return std::thread(std::move(loop));
        });
      },
      ::testing::ExitedWithCode(101), "failed to spawn thread: " + reason);
}

}  // namespace
}  // namespace keltrin::shell
