#include "macro_engine/virtual_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace keltrin::macro_engine::testing {

void VirtualTime::at(Duration when, EngineCommand command) {
  const Instant instant = platform::saturating_add(origin_, when);
  auto place = std::upper_bound(timeline_.begin(), timeline_.end(), instant,
                                [](Instant t, const Scripted& s) { return t < s.when; });
  timeline_.insert(place, Scripted{instant, std::move(command)});
}

void VirtualTime::close_at(Duration when) {
  closed_at_ = platform::saturating_add(origin_, when);
}

void VirtualTime::count_call() {
  // A runaway loop (a spin whose end is never reached, a wait that does not advance) would hang the
  // test run; end it with a clear failure instead.
  if (++calls_ > 50'000'000) {
    ADD_FAILURE() << "virtual time: the executor made no progress";
    std::abort();
  }
}

std::optional<EngineCommand> VirtualTime::take_due() {
  if (timeline_.empty() || timeline_.front().when > now_) return std::nullopt;
  // Made in the optional itself, as in util/channel.h: a named command in between sets off g++ 12's
  // false maybe-uninitialized warning.
  std::optional<EngineCommand> command(std::move(timeline_.front().command));
  timeline_.pop_front();
  return command;
}

VirtualTime::Received VirtualTime::recv() {
  count_call();
  if (timeline_.empty() || closed()) return Unexpected<util::RecvError>{util::RecvError::Closed};
  now_ = std::max(now_, timeline_.front().when);
  return *take_due();
}

VirtualTime::Received VirtualTime::recv_for(Duration timeout) {
  count_call();
  const Instant begin = now_;
  const Duration overshoot = overshoot_ ? overshoot_(timed_waits_.size()) : 0;
  // An early wake still waits half its timeout: a real timer never returns before it was asked to
  // wait at all, and a wait that took no time would stall virtual time.
  const Instant asked = platform::saturating_add(begin, std::max<Duration>(timeout, 0));
  const Instant wake =
      std::max({platform::saturating_add(asked, overshoot),
                platform::saturating_add(begin, std::max<Duration>(timeout, 0) / 2), begin + kPollCost});
  Received result = Unexpected<util::RecvError>{util::RecvError::Empty};
  if (!timeline_.empty() && timeline_.front().when <= wake) {
    now_ = std::max(now_, timeline_.front().when);
    result = *take_due();
  } else if (closed_at_ && *closed_at_ <= wake) {
    now_ = std::max(now_, *closed_at_);
    result = Unexpected<util::RecvError>{util::RecvError::Closed};
  } else if (wake == platform::kForever) {
    // Nothing will ever come: a scenario without an end. Report it closed so the run returns.
    ADD_FAILURE() << "virtual time: a wait without end and nothing scripted";
    result = Unexpected<util::RecvError>{util::RecvError::Closed};
  } else {
    now_ = wake;
  }
  timed_waits_.push_back(TimedWait{begin, timeout, now_});
  return result;
}

VirtualTime::Received VirtualTime::try_recv() {
  count_call();
  now_ += kPollCost;
  if (auto command = take_due()) return std::move(*command);
  if (closed()) return Unexpected<util::RecvError>{util::RecvError::Closed};
  return Unexpected<util::RecvError>{util::RecvError::Empty};
}

void VirtualTime::pause() {
  count_call();
  ++pauses_;
  now_ += kPauseCost;
}

void VirtualTime::sleep_for(Duration duration) {
  count_call();
  sleeps_.push_back(duration);
  if (duration > 0) now_ = platform::saturating_add(now_, duration);
}

}  // namespace keltrin::macro_engine::testing
