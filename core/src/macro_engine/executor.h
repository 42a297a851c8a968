// The executor: the thread that plays macros.
//
// It receives `EngineCommand`s, keeps one macro in play, runs its actions at their instants, repeats it
// as its loop count says (later passes begin at the first SkipPoint), honours the actions-per-second
// cap of the safety settings, reports starts and stops through telemetry, and lets go of every key and
// button a macro holds when it ends or is interrupted.
//
// Timing: deadlines are absolute (each action's time is added to a schedule cursor, not to when the
// previous action ended), a step more than 20 ms late moves the cursor to now, waits longer than a
// millisecond sleep in the command channel's timed receive (a command wakes them at once) until a
// margin before the deadline, and the rest is spun. The margin is one millisecond, or more where timed
// waits wake later than that (a 15.6 ms system timer): the executor measures how late its own timed
// waits wake and keeps the margin above that, up to kMaxWakeMargin. It starts from how late a few
// short waits woke when the thread started, so a coarse timer is covered before the first action.
// The cost is the spin: about a margin of processor time per wait, so with a 1 ms margin some 40 % of
// one core for a macro of 2 ms delays and 8 % for 10 ms ones; on a 15.6 ms timer, delays shorter than
// the margin (some 20 ms) are spun whole. Long delays cost next to nothing.
// Every sum of an instant and a macro's time saturates, so a delay of 2^64 ms simply waits until a
// command comes.
//
// The executor reaches the system only through `ExecutorDeps` and a `CommandSource`, so tests run it
// on virtual time; `run_executor(CommandReceiver)` is the production wiring.
//
// Thread safety: `run_executor` runs on the calling thread (the executor thread) until the command
// channel closes; everything it is given is used from that thread alone, apart from the safety store
// and telemetry sink, which are shared by design.
#pragma once

#include <memory>

#include "macro_engine/engine.h"
#include "macro_engine/safety.h"
#include "macro_engine/telemetry.h"
#include "platform/clock.h"
#include "platform/fallback_input.h"
#include "platform/input_sink.h"
#include "platform/thread_control.h"
#include "util/channel.h"
#include "util/result.h"

namespace keltrin::macro_engine {

// The receiving side of the command channel, as the executor waits on it.
class CommandSource {
 public:
  using Received = Result<EngineCommand, util::RecvError>;
  virtual ~CommandSource() = default;
  virtual Received recv() = 0;
  // Waits at most `timeout` (saturated: a timeout beyond the end of time waits for a command).
  virtual Received recv_for(platform::Duration timeout) = 0;
  virtual Received try_recv() = 0;
};

// A CommandSource over the real channel. Its waits sleep on the platform's WakeSignal, which the
// channel notifies on every send, so that a timed wait is as fine as the system's timers allow (not
// rounded by the standard library) and a command still wakes it at once.
class ChannelCommandSource final : public CommandSource {
 public:
  explicit ChannelCommandSource(CommandReceiver receiver);
  Received recv() override;
  Received recv_for(platform::Duration timeout) override;
  Received try_recv() override { return receiver_.try_recv(); }

  // How late this source's timed waits wake on this system, from a few short waits taken before any
  // command is received; a command that arrives meanwhile cuts it short and stays queued.
  platform::Duration measure_wake_lateness();

 private:
  Received recv_until(platform::Instant deadline);

  CommandReceiver receiver_;
  std::shared_ptr<platform::WakeSignal> signal_;
};

// Everything the executor reaches outside itself, apart from the commands.
struct ExecutorDeps {
  platform::Clock& clock;
  // Priority and affinity at thread start, the processor pause of spins, the throttle's sleep.
  platform::ThreadControl& thread_control;
  platform::InputSink& input_sink;
  platform::FallbackInput& fallback_input;
  TelemetrySink& telemetry;
  const SafetyStore& safety;
  // How late timed waits woke before the executor started (ChannelCommandSource::measure_wake_lateness):
  // the wake margin starts from it instead of learning it from a first action played late.
  platform::Duration start_wake_lateness = 0;
};

// The scheduling constants.
inline constexpr platform::Duration kSpinWindow = 1'000'000;      // the last millisecond is spun
inline constexpr platform::Duration kSpinPauseAbove = 500'001;    // pause only while this remains
inline constexpr platform::Duration kLatenessLimit = 20'000'001;  // this late resets the cursor
inline constexpr platform::Duration kHoldTimedPart = 8'500'000;   // hold: timed receive, then spin
inline constexpr platform::Duration kHoldMinimum = 10'000'000;    // a hold lasts at least this
inline constexpr platform::Duration kMoveTick = 4'000'000;        // timed moves step this often
inline constexpr platform::Duration kTickSpinWindow = 1'500'000;  // spun before each tick
// However late timed waits have woken, no wait is ended earlier than this before its deadline: a
// stall (a suspended machine, a preempted thread) must not make every later wait a long spin.
inline constexpr platform::Duration kMaxWakeMargin = 20'000'000;
// What the executor thread measures before its first command: this many timed waits of kSpinWindow
// (at most some 70 ms on a 15.6 ms timer; the engine starts with the program, before any macro plays).
inline constexpr int kStartWakeProbes = 4;

// Plays commands from `commands` until it reports closed; then lets go of what is held and returns.
void run_executor(const ExecutorDeps& deps, CommandSource& commands);

// The executor thread's body: the system clock, thread control, SendInput, the fallback input over it,
// the process-wide telemetry hub and safety settings.
void run_executor(CommandReceiver receiver);

}  // namespace keltrin::macro_engine
