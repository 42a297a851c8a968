// VirtualTime: the executor's clock, command channel and sleeper in one, on virtual time.
//
// A test scripts commands at instants (`at`), runs the executor on its own thread of control, and
// then asserts exactly when each input went out. Time moves only when the executor waits: a timed
// receive jumps to its deadline (plus a scripted overshoot, to model a late or early timer) or to the
// next scripted command, a sleep jumps by its length, and every try-receive and processor pause costs
// a small fixed amount, so spins end. A blocking receive with nothing left to deliver reports the
// channel closed, which ends `run_executor`; a whole scenario is one synchronous call.
//
// Thread safety: none; one test thread uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "macro_engine/executor.h"
#include "platform/clock.h"
#include "platform/thread_control.h"

namespace keltrin::macro_engine::testing {

using platform::Duration;
using platform::Instant;

inline constexpr Duration kMs = 1'000'000;
inline constexpr Duration kUs = 1'000;

class VirtualTime final : public platform::Clock, public CommandSource, public platform::ThreadControl {
 public:
  // What the executor waited for, in order.
  struct TimedWait {
    Instant begin;
    Duration timeout;
    Instant end;
  };

  explicit VirtualTime(Instant origin = 1'000 * kMs) : now_(origin), origin_(origin) {}

  // Delivers `command` to the first receive at or after `when` (an offset from the origin).
  void at(Duration when, EngineCommand command);
  // From `when` on, every receive reports the channel closed.
  void close_at(Duration when);
  // Each timed receive wakes `overshoot` late (negative: early); the function sees the wait's index.
  void set_overshoot(std::function<Duration(std::size_t wait_index)> overshoot) {
    overshoot_ = std::move(overshoot);
  }
  // Moves time on, as a slow system call would.
  void advance(Duration d) { now_ = platform::saturating_add(now_, d); }

  Instant origin() const { return origin_; }
  // Time since the origin.
  Duration elapsed() const { return now_ - origin_; }
  const std::vector<TimedWait>& timed_waits() const { return timed_waits_; }
  const std::vector<Duration>& sleeps() const { return sleeps_; }
  std::size_t pauses() const { return pauses_; }
  const std::vector<int>& priorities() const { return priorities_; }
  const std::vector<std::uint64_t>& affinities() const { return affinities_; }

  // Clock
  Instant now() override { return now_; }
  // CommandSource
  Received recv() override;
  Received recv_for(Duration timeout) override;
  Received try_recv() override;
  // ThreadControl
  bool set_current_thread_priority(int priority) override {
    priorities_.push_back(priority);
    return true;
  }
  bool set_current_thread_affinity(std::uint64_t mask) override {
    affinities_.push_back(mask);
    return true;
  }
  void begin_1ms_timer_resolution() override {}
  void pause() override;
  void sleep_for(Duration duration) override;

  static constexpr Duration kPollCost = 100;     // one try-receive
  static constexpr Duration kPauseCost = 1'000;  // one processor pause

 private:
  struct Scripted {
    Instant when;
    EngineCommand command;
  };
  std::optional<EngineCommand> take_due();
  bool closed() const { return closed_at_ && now_ >= *closed_at_; }
  void count_call();

  Instant now_;
  Instant origin_;
  std::deque<Scripted> timeline_;
  std::optional<Instant> closed_at_;
  std::function<Duration(std::size_t)> overshoot_;
  std::vector<TimedWait> timed_waits_;
  std::vector<Duration> sleeps_;
  std::size_t pauses_ = 0;
  std::size_t calls_ = 0;
  std::vector<int> priorities_;
  std::vector<std::uint64_t> affinities_;
};

}  // namespace keltrin::macro_engine::testing
