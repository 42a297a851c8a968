#include "macro_engine/executor.h"

#include <algorithm>
#include <utility>

#include "logging/log.h"
#include "macro_engine/executor_core.h"
#include "macro_engine/key_names.h"
#include "macro_engine/log_target.h"
#include "macro_engine/playback.h"

namespace keltrin::macro_engine {

using platform::Duration;
using platform::Instant;

ExecutorCore::ExecutorCore(const ExecutorDeps& deps, CommandSource& commands)
    : deps_(deps), commands_(commands), input_(deps.input_sink, deps.fallback_input) {
  margin_.observe(deps.start_wake_lateness);
}

namespace {

// Inside an action a closed channel counts as Stop.
Interruption as_interruption(CommandSource::Received received) {
  if (received) return std::move(*received);
  if (received.error() == util::RecvError::Closed) return StopCommand{};
  return std::nullopt;
}

}  // namespace

ChannelCommandSource::ChannelCommandSource(CommandReceiver receiver)
    : receiver_(std::move(receiver)), signal_(platform::make_wake_signal()) {
  receiver_.set_wake_hook([signal = signal_] { signal->notify(); });
}

ChannelCommandSource::Received ChannelCommandSource::recv() {
  return recv_until(platform::kForever);
}

ChannelCommandSource::Received ChannelCommandSource::recv_for(Duration timeout) {
  return recv_until(platform::saturating_add(platform::system_clock().now(), std::max<Duration>(timeout, 0)));
}

Duration ChannelCommandSource::measure_wake_lateness() {
  // A command sent before the wake hook was set did not notify the signal: it must not wait out the
  // probes. One sent later ends them through the hook.
  if (receiver_.ready()) return 0;
  // The probes sleep on the signal alone and take nothing from the channel: a command that ends
  // them is still queued, and the signal is left set for the receive that takes it.
  return platform::measure_wake_lateness(*signal_, platform::system_clock(), kStartWakeProbes, kSpinWindow);
}

ChannelCommandSource::Received ChannelCommandSource::recv_until(Instant deadline) {
  while (true) {
    // The hook notifies after every send, so a command queued between this look and the wait below
    // leaves the signal set and the wait returns at once.
    Received received = receiver_.try_recv();
    if (received || received.error() == util::RecvError::Closed) return received;
    if (deadline != platform::kForever && platform::system_clock().now() >= deadline) return received;
    signal_->wait_until(deadline);
  }
}

void WakeMargin::observe(Duration lateness) {
  const Duration late = std::clamp<Duration>(lateness, 0, kMaxWakeMargin);
  const Duration needed = std::min(kMaxWakeMargin, late + late / 4);
  if (needed >= learnt_) {
    learnt_ = needed;
  } else {
    learnt_ -= (learnt_ - needed) / 32;
  }
}

CommandSource::Received ExecutorCore::timed_receive(Duration timeout) {
  const Instant asked_end = platform::saturating_add(now(), timeout);
  CommandSource::Received received = commands_.recv_for(timeout);
  if (!received && received.error() == util::RecvError::Empty) margin_.observe(now() - asked_end);
  return received;
}

Interruption ExecutorCore::poll() {
  return as_interruption(commands_.try_recv());
}

Interruption ExecutorCore::spin_until(Instant t0, Duration length) {
  while (now() - t0 < length) {
    if (auto command = poll()) return command;
    deps_.thread_control.pause();
  }
  return std::nullopt;
}

Interruption ExecutorCore::hold_wait() {
  const Instant t0 = now();
  const Duration timed_part = kHoldMinimum - margin_.window(kHoldMinimum - kHoldTimedPart);
  if (timed_part > 0) {
    if (auto command = as_interruption(timed_receive(timed_part))) return command;
  }
  return spin_until(t0, kHoldMinimum);
}

Interruption ExecutorCore::tick_wait(Duration w) {
  if (w <= 0) return poll();
  const Instant t0 = now();
  if (const Duration window = margin_.window(kTickSpinWindow); w > window) {
    if (auto command = as_interruption(timed_receive(w - window))) return command;
  }
  return spin_until(t0, w);
}

ExecutorCore::Flow ExecutorCore::dispatch(CommandSource::Received received) {
  if (received) {
    handle_command(std::move(*received));
    return Flow::Handled;
  }
  return received.error() == util::RecvError::Closed ? Flow::Closed : Flow::Nothing;
}

void ExecutorCore::handle_command(EngineCommand command) {
  input_.release_held_inputs();
  input_.flush_or_log();
  if (auto* start = std::get_if<StartCommand>(&command)) {
    playback_.reset();
    if (start->script) {
      const records::MacroScript& script = *start->script;
      deps_.telemetry.send(MacroStarted{script.name, script.loop_count});
      const auto& actions = script.actions;
      const auto skip = std::find_if(actions.begin(), actions.end(), is_skip_point);
      playback_ = Playback{
          .script = std::move(start->script),
          .endless = script.loop_count == 0,
          .passes_left = script.loop_count,
          .skip_index = skip == actions.end() ? 0 : static_cast<std::size_t>(skip - actions.begin()),
          .last_action_at = now(),
      };
    }
  } else {
    playback_.reset();
    // The releases went out with the flush above. The program's own Stop before it ends is not
    // reported: no page is left to tell, and the event would race the end of the process.
    if (auto& released = std::get<StopCommand>(command).released) {
      released();
    } else {
      deps_.telemetry.send(MacroStopped{"stop_command"});
    }
  }
  pending_.reset();
  cursor_ = now();
  if (!playback_) return;
  if (playback_->script->actions.empty()) {
    finish_macro();
  } else {
    pending_ = ScheduledStep{0, cursor_};
  }
}

void ExecutorCore::finish_macro() {
  // The releases go out with the flush at the top of the next iteration.
  input_.release_held_inputs();
  playback_.reset();
  pending_.reset();
}

void ExecutorCore::exit_thread() {
  input_.release_held_inputs();
  input_.flush_or_log();
}

bool ExecutorCore::take_step() {
  const ScheduledStep step = *pending_;
  pending_.reset();
  if (auto flow = dispatch(commands_.try_recv()); flow != Flow::Nothing) return flow == Flow::Handled;

  const Instant started = now();
  if (started - cursor_ >= kLatenessLimit) cursor_ = started;

  // Keeps the macro alive while its action plays, even if a command replaces playback_ meanwhile.
  const auto script = playback_->script;
  const auto& actions = script->actions;
  if (step.index >= actions.size()) {
    if (!playback_->endless && --playback_->passes_left == 0) {
      finish_macro();
    } else {
      pending_ = ScheduledStep{playback_->skip_index, cursor_};
    }
    return true;
  }

  bool slept = false;
  {
    const auto settings = deps_.safety.read();
    if (const std::uint32_t cap = settings->max_actions_per_second; cap != 0) {
      const Duration interval = static_cast<Duration>(1.0 / static_cast<double>(cap) * 1e9);
      const Duration elapsed = now() - playback_->last_action_at;
      if (elapsed < interval) {
        input_.flush_or_log();
        deps_.thread_control.sleep_for(interval - elapsed);
        slept = true;
      }
    }
  }
  // A Stop that came while the throttle slept must not let the throttled action play: it is one more
  // synthetic input after the user asked for none.
  if (slept) {
    if (auto flow = dispatch(commands_.try_recv()); flow != Flow::Nothing) return flow == Flow::Handled;
  }

  playback_->last_action_at = now();
  input_.flush_or_log();
  const records::MacroAction& action = actions[step.index];
  LOG_DEBUG(kLogTarget, "executing action {}: {}", step.index, action_debug_form(action));
  if (auto command = play_action(*this, action)) {
    handle_command(std::move(*command));
  } else {
    pending_ = ScheduledStep{step.index + 1, cursor_};
  }
  return true;
}

void ExecutorCore::run() {
  deps_.thread_control.set_current_thread_priority(platform::kThreadPriorityTimeCritical);
  deps_.thread_control.set_current_thread_affinity(1);
  cursor_ = now();
  while (true) {
    if (!pending_) {
      input_.flush_or_log();
      if (dispatch(commands_.recv()) == Flow::Closed) return exit_thread();
      continue;
    }
    const Instant deadline = pending_->deadline;
    const Instant current = now();
    if (deadline <= current) {
      input_.flush_or_log();
      const Flow flow = dispatch(commands_.try_recv());
      if (flow == Flow::Closed) return exit_thread();
      if (flow == Flow::Handled) continue;
      if (!take_step()) return exit_thread();
      continue;
    }
    Duration remaining = deadline - current;
    input_.flush_or_log();
    if (const Duration window = margin_.window(kSpinWindow); remaining > window) {
      // Sleep until the margin before the deadline and spin the rest, so the action starts on time
      // even where timed waits wake late.
      const Flow flow = dispatch(timed_receive(remaining - window));
      if (flow == Flow::Closed) return exit_thread();
      if (flow == Flow::Handled) continue;
      // What is left is spun at once, never waited for again: a second, shorter wait could wake as
      // late as the first did, and the margin it would be measured against may have just shrunk.
      remaining = deadline - now();
      if (remaining <= 0) continue;
    }
    const Instant spin_start = now();
    while (true) {
      const Flow flow = dispatch(commands_.try_recv());
      if (flow == Flow::Closed) return exit_thread();
      if (flow == Flow::Handled) break;
      const Duration spun = now() - spin_start;
      if (spun >= remaining) break;
      if (remaining - spun >= kSpinPauseAbove) deps_.thread_control.pause();
    }
  }
}

void run_executor(const ExecutorDeps& deps, CommandSource& commands) {
  ExecutorCore core(deps, commands);
  core.run();
}

void run_executor(CommandReceiver receiver) {
  platform::InputSink& sink = platform::system_input_sink();
  platform::SendInputFallback fallback(sink);
  ChannelCommandSource commands(std::move(receiver));
  const ExecutorDeps deps{
      .clock = platform::system_clock(),
      .thread_control = platform::system_thread_control(),
      .input_sink = sink,
      .fallback_input = fallback,
      .telemetry = telemetry_hub(),
      .safety = safety_settings(),
      .start_wake_lateness = commands.measure_wake_lateness(),
  };
  run_executor(deps, commands);
}

}  // namespace keltrin::macro_engine
