// The update threads' order: on virtual time, which call runs and when each ends, however many
// wait; with real threads, that a waiting call ends at its deadline while the threads are held and
// that closing ends every held call at once.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "shell/updater/update_threads.h"

namespace keltrin::shell::updater {
namespace {

using namespace std::chrono_literals;
using Clock = UpdateCall::Clock;
using std::chrono::milliseconds;

constexpr milliseconds kNever = milliseconds::max();

struct Asked {
  milliseconds at;
  std::optional<milliseconds> bound;  // none: it may wait as long as it takes
  milliseconds answered_after;        // how long its server takes, once it runs
};

// Runs the calls on `threads` update threads on virtual time and gives the moment each ended. A
// call that runs ends when its server answers or, as its client holds it to the bound counted from
// its ask, at its deadline, whichever comes first; time moves to the next ask, the next end of a
// running call or the queue's next deadline.
std::vector<milliseconds> run_on_virtual_time(std::size_t threads, const std::vector<Asked>& calls) {
  const Clock::time_point origin{};
  constexpr auto kHeld = Clock::time_point::max();  // a thread held for good
  CallQueue queue;
  std::vector<milliseconds> ended(calls.size(), kNever);
  std::vector<std::optional<Clock::time_point>> busy_until(threads);
  std::size_t next_ask = 0;
  Clock::time_point now = origin;
  const auto end_at = [&](std::size_t index, Clock::time_point at) {
    ended[index] = std::chrono::duration_cast<milliseconds>(at - origin);
  };
  for (;;) {
    now = Clock::time_point::max();
    if (next_ask < calls.size()) now = std::min(now, origin + calls[next_ask].at);
    for (const auto& until : busy_until)
      if (until && *until != kHeld) now = std::min(now, *until);
    if (const auto deadline = queue.next_deadline()) now = std::min(now, *deadline);
    if (now == Clock::time_point::max()) break;

    for (auto& until : busy_until)
      if (until && *until <= now) until.reset();
    for (; next_ask < calls.size() && origin + calls[next_ask].at <= now; ++next_ask) {
      const Asked& asked = calls[next_ask];
      UpdateCall call;
      if (asked.bound) call.deadline = origin + asked.at + *asked.bound;
      call.late = std::to_string(next_ask);
      call.end = [&, index = next_ask](CallEnd, const std::string&) { end_at(index, now); };
      queue.ask(std::move(call));
    }
    for (auto& call : queue.take_late(now)) call.end(CallEnd::kLate, call.late);
    for (auto& until : busy_until) {
      if (until) continue;
      auto call = queue.next();
      if (!call) break;
      const std::size_t index = std::stoul(call->late);
      const auto answered = calls[index].answered_after;
      until = std::min(answered == kNever ? kHeld : now + answered, call->deadline);
      if (*until != kHeld) end_at(index, *until);
    }
  }
  return ended;
}

TEST(CallQueue, EveryCallEndsWithinItsBoundFromItsAskHoweverManyWait) {
  // A server that never answers: the start-up check and twelve checks of the settings view, one a
  // second, on four threads. Each ends 60 s after it was asked, not 60 s after a thread came free.
  std::vector<Asked> checks;
  std::vector<milliseconds> expected;
  for (int i = 0; i <= 12; ++i) {
    checks.push_back({i * 1s, 60s, kNever});
    expected.push_back(i * 1s + 60s);
  }
  EXPECT_EQ(run_on_virtual_time(kUpdateThreads, checks), expected);

  // Two hundred checks with a bound of 2 s, all at once: every one ends at 2 s.
  EXPECT_EQ(run_on_virtual_time(kUpdateThreads, std::vector<Asked>(200, {0s, 2s, kNever})),
            std::vector<milliseconds>(200, 2s));

  // A server that answers in 50 s: the fifth and sixth check get a thread at 50 s with 10 s of
  // their bound left, and are held only for that.
  EXPECT_EQ(
      run_on_virtual_time(
          kUpdateThreads,
          {{0s, 60s, 50s}, {0s, 60s, 50s}, {0s, 60s, 50s}, {0s, 60s, 50s}, {0s, 60s, 50s}, {1s, 60s, 50s}}),
      (std::vector<milliseconds>{50s, 50s, 50s, 50s, 60s, 61s}));
}

TEST(CallQueue, TheNearestDeadlineEndsFirstAndACallWithoutABoundWaits) {
  // One thread, held 100 s by an install. A check (60 s) asked at 1 s waits in front of a download
  // (30 s) asked at 10 s: the download's deadline comes first all the same. Two installs asked
  // after them have no bound and run, in the order they were asked, once the thread is free.
  EXPECT_EQ(run_on_virtual_time(1, {{0s, std::nullopt, 100s},
                                    {1s, 60s, 1s},
                                    {10s, 30s, 1s},
                                    {11s, std::nullopt, 1s},
                                    {12s, std::nullopt, 2s}}),
            (std::vector<milliseconds>{100s, 61s, 40s, 101s, 103s}));
}

// A call whose work waits until it is stopped, as one held by a silent server with far bounds.
struct HeldCall {
  std::promise<std::pair<CallEnd, std::string>> ended;
  std::promise<void> started;
  std::promise<void> stopped;

  UpdateCall call(Clock::time_point deadline = Clock::time_point::max()) {
    UpdateCall made;
    made.deadline = deadline;
    made.late = "no thread in time";
    made.run = [this](const std::stop_token& stop) {
      started.set_value();
      std::mutex mutex;
      std::condition_variable_any wake;
      std::unique_lock lock(mutex);
      wake.wait(lock, stop, [] { return false; });
      stopped.set_value();
    };
    made.end = [this](CallEnd how, const std::string& text) { ended.set_value({how, text}); };
    return made;
  }
};

TEST(UpdateThreads, AWaitingCallEndsAtItsDeadlineAndClosingEndsEveryHeldCallAtOnce) {
  UpdateThreads threads(2);
  HeldCall running[2];
  for (auto& held : running) threads.ask(held.call());
  for (auto& held : running) held.started.get_future().wait();

  HeldCall late;
  const auto asked = Clock::now();
  threads.ask(late.call(asked + 100ms));
  const auto late_end = late.ended.get_future().get();
  EXPECT_GE(Clock::now() - asked, 100ms);
  EXPECT_EQ(late_end, std::pair(CallEnd::kLate, std::string("no thread in time")));
  EXPECT_EQ(late.started.get_future().wait_for(0s), std::future_status::timeout) << "a late call ran";

  HeldCall waiting;
  threads.ask(waiting.call());
  std::future<std::pair<CallEnd, std::string>> running_ends[] = {running[0].ended.get_future(),
                                                                 running[1].ended.get_future()};
  for (auto& end : running_ends) EXPECT_EQ(end.wait_for(0s), std::future_status::timeout) << "ended early";

  threads.close();
  const auto closing = std::pair(CallEnd::kClosing, std::string("the program is closing"));
  for (auto& end : running_ends) EXPECT_EQ(end.get(), closing);
  for (auto& held : running) held.stopped.get_future().wait();
  EXPECT_EQ(waiting.ended.get_future().get(), closing);
  EXPECT_EQ(waiting.started.get_future().wait_for(0s), std::future_status::timeout) << "a closed call ran";

  HeldCall after;
  threads.ask(after.call());
  EXPECT_EQ(after.ended.get_future().get(), closing);
}

}  // namespace
}  // namespace keltrin::shell::updater
