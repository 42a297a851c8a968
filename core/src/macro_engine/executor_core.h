// The executor's state and waits, shared by the scheduling loop (executor.cpp) and the playing of
// single actions (playback.cpp). Internal to the macro engine.
//
// Thread safety: an ExecutorCore lives on the executor thread and is used from it alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "macro_engine/executor.h"
#include "macro_engine/input.h"
#include "records/macro_script.h"

namespace keltrin::macro_engine {

// What a wait inside an action ended with: nothing (its time passed), or the command that arrived,
// which the action hands back; a channel found closed is handed back as Stop.
using Interruption = std::optional<EngineCommand>;

struct Playback {
  std::shared_ptr<const records::MacroScript> script;
  bool endless = false;
  std::uint64_t passes_left = 0;  // counted macros only
  std::size_t skip_index = 0;     // where every pass after the first begins
  platform::Instant last_action_at = 0;
};

struct ScheduledStep {
  std::size_t index = 0;  // the number of actions marks the end of a pass
  platform::Instant deadline = 0;
};

// How long before its deadline a timed wait must end for the spin after it to begin in time. Learnt
// from the executor's own waits: a wait that woke later than asked raises it at once to a quarter more
// than that lateness (timer ticks vary), and waits that wake sooner let it sink slowly, one
// thirty-second of the difference per wait, so a timer that is late only now and then stays covered
// (under Wine about one wait in a hundred wakes well past the rest; sinking by a sixteenth, the
// margin had forgotten the last one by the next). Never more than kMaxWakeMargin.
class WakeMargin {
 public:
  // The spin window for a wait that spins at least `floor` before its deadline.
  platform::Duration window(platform::Duration floor) const { return std::max(floor, learnt_); }
  // A timed wait that ran its course woke `lateness` after the instant it was asked to end.
  void observe(platform::Duration lateness);

 private:
  platform::Duration learnt_ = 0;
};

class ExecutorCore {
 public:
  ExecutorCore(const ExecutorDeps& deps, CommandSource& commands);

  // The main loop; returns when the channel is closed.
  void run();

  platform::Instant now() { return deps_.clock.now(); }
  InputInjector& input() { return input_; }
  // The instant from which the next action's time is counted.
  platform::Instant& schedule_cursor() { return cursor_; }
  platform::ThreadControl& thread_control() { return deps_.thread_control; }

  // One receive without waiting.
  Interruption poll();
  // At least 10 ms: a timed receive of 8.5 ms, then a spin to the 10 ms mark.
  Interruption hold_wait();
  // A wait of w between the steps of a timed move: timed receive to 1.5 ms before, then a spin.
  Interruption tick_wait(platform::Duration w);

 private:
  // Tries to receive, pausing the processor each time around, until `length` has passed since t0.
  Interruption spin_until(platform::Instant t0, platform::Duration length);
  // The command source's timed receive; one that times out teaches the wake margin how late it woke.
  CommandSource::Received timed_receive(platform::Duration timeout);

  enum class Flow { Nothing, Handled, Closed };
  Flow dispatch(CommandSource::Received received);
  void handle_command(EngineCommand command);
  // Takes the pending step; returns false when the channel turned out to be closed.
  bool take_step();
  void finish_macro();
  void exit_thread();

  const ExecutorDeps& deps_;
  CommandSource& commands_;
  InputInjector input_;
  std::optional<Playback> playback_;
  // At most one step is ever pending between two iterations: each step schedules at most one
  // successor and a command empties it, so an optional serves as the min-heap.
  std::optional<ScheduledStep> pending_;
  platform::Instant cursor_ = 0;
  WakeMargin margin_;
};

// Plays one action (playback.cpp); nothing means the next step is due at the schedule cursor.
Interruption play_action(ExecutorCore& core, const records::MacroAction& action);

}  // namespace keltrin::macro_engine
