#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "logging/log.h"
#include "macro_engine/executor_rig.h"
#include "util/thread.h"

#include <thread>

namespace keltrin::macro_engine::testing {
namespace {

using records::Comment;
using records::Delay;
using records::KeyDown;
using records::KeyPress;
using records::KeyUp;
using records::MouseHold;
using records::MouseMoveRelative;
using records::SkipPoint;
using ::testing::ElementsAre;

#define EXPECT_AT(actual, expected)           \
  do {                                        \
    EXPECT_GE((actual), (expected));          \
    EXPECT_LE((actual), (expected) + kSlack); \
  } while (0)

constexpr std::uint16_t kScanA = 0x1E, kScanB = 0x30, kScanC = 0x2E;

// The scan codes of the key-up records that went out, in order.
std::vector<std::uint16_t> released_scans_of(const std::vector<InputRecord>& records) {
  std::vector<std::uint16_t> out;
  for (const auto& r : records) {
    if (r.is_keyboard() && (r.flags & platform::kKeyEventKeyUp)) out.push_back(r.scan);
  }
  return out;
}
std::vector<std::uint16_t> released_scans(const ExecutorRig& rig) {
  return released_scans_of(rig.records());
}

std::vector<Duration> batch_times(const ExecutorRig& rig) {
  std::vector<Duration> out;
  for (const auto& b : rig.batches()) out.push_back(b.at);
  return out;
}

TEST(Executor, PlaysAtAbsoluteInstantsAndGoesIdleSilentlyAfterTheLastPass) {
  ExecutorRig rig;
  rig.time.at(0, start(macro({KeyDown{"a"}, Delay{1000}, KeyUp{"a"}})));
  rig.run();
  const auto batches = rig.batches();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_THAT(batches[0].records, ElementsAre(key_record(kScanA)));
  EXPECT_AT(batches[0].at, 0);
  EXPECT_THAT(batches[1].records, ElementsAre(key_record(kScanA, true)));
  EXPECT_AT(batches[1].at, 1000 * kMs);
  ASSERT_EQ(rig.telemetry.entries.size(), 1u) << "a macro that ends is not reported";
  EXPECT_EQ(rig.telemetry.entries[0].event, TelemetryEvent(MacroStarted{"m", 1}));
  EXPECT_THAT(rig.time.priorities(), ElementsAre(platform::kThreadPriorityTimeCritical));
  EXPECT_THAT(rig.time.affinities(), ElementsAre(1u));
}

TEST(Executor, TimedWaitEndsOneMillisecondEarlyAndTheRestIsSpun) {
  // A timer that wakes 0.6 ms late would make every action late if the wait ran to the deadline.
  ExecutorRig rig;
  rig.time.set_overshoot([](std::size_t) { return 600 * kUs; });
  rig.time.at(0, start(macro({Delay{100}, KeyUp{"a"}, Delay{50}, KeyUp{"b"}})));
  rig.run();
  const auto& waits = rig.time.timed_waits();
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_NEAR(waits[0].timeout, 99 * kMs, kSlack);
  EXPECT_NEAR(waits[1].timeout, 49 * kMs, kSlack);
  EXPECT_THAT(released_scans(rig), ElementsAre(kScanA, kScanB));
  const auto times = batch_times(rig);
  ASSERT_EQ(times.size(), 2u);
  EXPECT_AT(times[0], 100 * kMs);
  EXPECT_AT(times[1], 150 * kMs);

  // On time, the spin pauses the processor only while more than half a millisecond remains.
  ExecutorRig punctual;
  punctual.time.at(0, start(macro({Delay{10}, KeyUp{"a"}})));
  punctual.run();
  const std::size_t max_pauses = 500 * kUs / VirtualTime::kPauseCost;
  EXPECT_GT(punctual.time.pauses(), 0u);
  EXPECT_LE(punctual.time.pauses(), max_pauses);
  EXPECT_AT(batch_times(punctual).at(0), 10 * kMs);
}

TEST(Executor, EarlyWakeIsSpunToTheDeadline) {
  ExecutorRig rig;
  rig.time.set_overshoot([](std::size_t) { return -400 * kUs; });
  rig.time.at(0, start(macro({Delay{20}, KeyUp{"a"}})));
  rig.run();
  EXPECT_AT(batch_times(rig).at(0), 20 * kMs);
}

TEST(Executor, CoarseTimerIsMeasuredAndActionsStartOnTime) {
  // Every timed wait wakes 15.6 ms late, as on a system whose timer ignores the 1 ms request. The
  // first macro's wait is the one that shows it; the macro after it plays every action on time, and
  // its key is held 10 ms, not a timer tick longer.
  constexpr Duration kTick = 15'600 * kUs;
  ExecutorRig rig;
  rig.time.set_overshoot([](std::size_t) { return kTick; });
  rig.time.at(0, start(macro({Delay{30}, KeyUp{"c"}})));
  rig.time.at(100 * kMs, start(macro({KeyUp{"a"}, Delay{100}, KeyPress{"b"}, Delay{40}, KeyUp{"a"}, Delay{5},
                                      KeyUp{"b"}, Delay{250}, KeyUp{"c"}})));
  rig.run();
  const auto times = batch_times(rig);
  ASSERT_EQ(times.size(), 7u);
  // The wait that showed the timer was asked to end 1 ms early.
  EXPECT_AT(times[0], 30 * kMs + kTick - kSpinWindow);
  const std::vector<Duration> expected = {100 * kMs, 200 * kMs, 210 * kMs, 240 * kMs, 245 * kMs, 495 * kMs};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_AT(times[i + 1], expected[i]);
  }
  for (const auto& wait : rig.time.timed_waits()) EXPECT_LE(wait.timeout, 250 * kMs - kTick);
}

TEST(Executor, TimerMeasuredAtStartKeepsEveryActionOnTimeFromTheFirst) {
  // The timer is as late as the thread's probes found it from the first wait on, so no action may be
  // late while the margin is learnt. The probes wait 1 ms each, so on a 15.6 ms timer they wake about
  // 14.6 ms late: less than the late waits of a longer delay.
  struct Case {
    std::string name;
    Duration timer_lateness;
    Duration probed;
  };
  const std::vector<Case> cases = {
      {"punctual", 0, 0},
      {"a timer 2 ms late", 2 * kMs, 2 * kMs},
      {"a 15.6 ms timer probed with 1 ms waits", 15'600 * kUs, 14'600 * kUs},
      {"a 15.6 ms timer", 15'600 * kUs, 15'600 * kUs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExecutorRig rig;
    rig.start_wake_lateness = c.probed;
    rig.time.set_overshoot([&](std::size_t) { return c.timer_lateness; });
    rig.time.at(0, start(macro({Delay{30}, KeyUp{"a"}, Delay{100}, KeyPress{"b"}, Delay{250}, KeyUp{"c"}})));
    rig.run();
    const auto times = batch_times(rig);
    const std::vector<Duration> expected = {30 * kMs, 130 * kMs, 140 * kMs, 380 * kMs};
    ASSERT_EQ(times.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_AT(times[i], expected[i]);
    }
    EXPECT_FALSE(rig.time.timed_waits().empty()) << "the long delays still sleep";
  }
}

// How early before its deadline each timed wait of an endless [KeyUp, Delay 100] ended, in order:
// the step after each wait is due at the next KeyUp's instant.
std::vector<Duration> wait_margins(const ExecutorRig& rig) {
  const auto times = batch_times(rig);
  const auto& waits = rig.time.timed_waits();
  std::vector<Duration> out;
  for (std::size_t i = 0; i < waits.size() && i + 1 < times.size(); ++i)
    out.push_back(times[i + 1] - (waits[i].begin - rig.time.origin() + waits[i].timeout));
  return out;
}

TEST(Executor, WakeMarginIsBoundedAndSinksBackOnceTheTimerIsPunctual) {
  // One wait wakes half a second late (a stalled machine), a few more a timer tick late; then the
  // timer is punctual again. The margin jumps no further than its bound and comes back to a
  // millisecond, so the spin of every wait, and with it the CPU cost of a delay, shrinks again.
  ExecutorRig rig;
  rig.time.set_overshoot([](std::size_t i) -> Duration {
    if (i == 0) return 500 * kMs;
    return i < 4 ? 15'600 * kUs : 0;
  });
  rig.time.at(0, start(macro({KeyUp{"a"}, Delay{100}}, 0)));
  rig.time.at(12'050 * kMs, stop());
  rig.run();
  EXPECT_NEAR(rig.time.timed_waits().at(0).timeout, 99 * kMs, kSlack) << "a millisecond to begin with";
  // The stalled wait's own action was late; every one after it is on time, so the next KeyUp marks
  // each later wait's deadline.
  const auto margins = wait_margins(rig);
  ASSERT_GE(margins.size(), 110u);
  EXPECT_NEAR(margins[1], kMaxWakeMargin, kSlack) << "bounded, though the wake was 500 ms late";
  for (std::size_t i = 5; i < margins.size(); ++i) EXPECT_LE(margins[i], margins[i - 1] + kSlack) << i;
  EXPECT_LE(margins.back(), kSpinWindow + 100 * kUs);
  const auto times = batch_times(rig);
  for (std::size_t k = 2; k < times.size(); ++k) EXPECT_NEAR(times[k] - times[k - 1], 100 * kMs, kSlack) << k;
}

struct RepetitionCase {
  std::string name;
  std::vector<records::ActionPayload> actions;
  std::uint64_t loop_count;
  Duration stop_at;  // -1: none
  std::vector<std::uint16_t> expected;
};

TEST(Executor, RepetitionFollowsLoopCountAndSkipPoint) {
  const std::vector<RepetitionCase> cases = {
      {"three passes from the skip point",
       {KeyUp{"a"}, SkipPoint{}, KeyUp{"b"}, KeyUp{"c"}},
       3,
       -1,
       {kScanA, kScanB, kScanC, kScanB, kScanC, kScanB, kScanC}},
      {"one pass", {KeyUp{"a"}, SkipPoint{}, KeyUp{"b"}}, 1, -1, {kScanA, kScanB}},
      {"no skip point repeats everything", {KeyUp{"a"}, KeyUp{"b"}}, 2, -1, {kScanA, kScanB, kScanA, kScanB}},
      {"endless until stop",
       {KeyUp{"a"}, Delay{10}, KeyUp{"b"}, Delay{10}},
       0,
       45 * kMs,
       {kScanA, kScanB, kScanA, kScanB, kScanA}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExecutorRig rig;
    rig.time.at(0, start(macro(c.actions, c.loop_count)));
    if (c.stop_at >= 0) rig.time.at(c.stop_at, stop());
    rig.run();
    EXPECT_EQ(released_scans(rig), c.expected);
  }
}

TEST(Executor, LatenessOverTwentyMillisecondsMovesTheCursor) {
  // The first timed wait wakes late, so the second Delay's step begins `lateness` after its instant;
  // the KeyUp after it shows where the cursor went. Between the wake and the step the executor polls
  // twice (main loop, then the step itself).
  constexpr Duration kWakeToStep = 2 * VirtualTime::kPollCost;
  struct Case {
    Duration lateness;
    Duration expected_key;
  };
  const std::vector<Case> cases = {
      {15 * kMs, 200 * kMs},          // made up by the next delay
      {20 * kMs, 200 * kMs},          // exactly 20 ms is still made up
      {20 * kMs + 1, 220 * kMs + 1},  // one nanosecond more moves the cursor to now
      {30 * kMs, 230 * kMs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lateness);
    ExecutorRig rig;
    // The wait is asked to end 1 ms early; waking at 100 ms + lateness - kWakeToStep puts the step
    // exactly `lateness` after its instant.
    rig.time.set_overshoot([&](std::size_t i) { return i == 0 ? 1 * kMs + c.lateness - kWakeToStep : 0; });
    rig.time.at(0, start(macro({Delay{100}, Delay{100}, KeyUp{"c"}})));
    rig.run();
    const auto times = batch_times(rig);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_AT(times[0], c.expected_key);
  }
}

TEST(Executor, ThrottleSpacesEveryActionIncludingCommentsAndSkipPoints) {
  ExecutorRig rig;
  rig.safety.store(
      {.max_actions_per_second = 10, .emergency_kill_switch_enabled = true, .target_app_allowlist = {}});
  rig.time.at(0, start(macro({Comment{"x"}, SkipPoint{}, KeyUp{"a"}, KeyUp{"b"}})));
  rig.run();
  const auto times = batch_times(rig);
  ASSERT_EQ(times.size(), 2u);
  EXPECT_AT(times[0], 300 * kMs);
  EXPECT_AT(times[1], 400 * kMs);
  EXPECT_EQ(rig.time.sleeps().size(), 4u);

  ExecutorRig uncapped;
  uncapped.time.at(0, start(macro({Comment{"x"}, KeyUp{"a"}})));
  uncapped.run();
  EXPECT_TRUE(uncapped.time.sleeps().empty());
  EXPECT_AT(batch_times(uncapped).at(0), 0);
}

TEST(Executor, StopDuringThrottleSleepTakesEffectAfterItWithoutPlayingTheThrottledAction) {
  ExecutorRig rig;
  rig.safety.store(
      {.max_actions_per_second = 10, .emergency_kill_switch_enabled = true, .target_app_allowlist = {}});
  rig.time.at(0, start(macro({KeyDown{"a"}, KeyUp{"b"}})));
  rig.time.at(150 * kMs, stop());
  rig.run();
  // a goes down at 100 ms; b's throttle sleep runs to 200 ms, where the Stop releases a instead.
  EXPECT_THAT(rig.records(), ElementsAre(key_record(kScanA), key_record(kScanA, true)));
  ASSERT_EQ(rig.telemetry.entries.size(), 2u);
  EXPECT_EQ(rig.telemetry.entries[1].event, TelemetryEvent(MacroStopped{"stop_command"}));
  EXPECT_AT(rig.telemetry.entries[1].at, 200 * kMs);
}

TEST(Executor, StopReleasesHeldInputsBeforeReporting) {
  ExecutorRig rig;
  rig.time.at(0, start(macro({KeyDown{"a"}, MouseHold{"right"}, Delay{10'000}, KeyUp{"a"}})));
  rig.time.at(1500 * kMs, stop());
  rig.run();
  const auto batches = rig.batches();
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_THAT(batches[2].records,
              ElementsAre(key_record(kScanA, true), button_record(platform::kMouseEventRightUp)));
  EXPECT_AT(batches[2].at, 1500 * kMs);
  ASSERT_EQ(rig.telemetry.entries.size(), 2u);
  EXPECT_EQ(rig.telemetry.entries[1].batches_before, 3u) << "the release goes out before the report";
}

// The program's own Stop before it ends: acknowledged once the releases have gone out, not reported.
TEST(Executor, ExitStopAcknowledgesAfterTheReleasesAndIsNotReported) {
  ExecutorRig rig;
  std::size_t batches_when_acknowledged = 0;
  int acknowledged = 0;
  rig.time.at(0, start(macro({KeyDown{"a"}, Delay{10'000}})));
  rig.time.at(1500 * kMs, StopCommand{[&] {
                ++acknowledged;
                batches_when_acknowledged = rig.sink.batches().size();
              }});
  rig.run();
  EXPECT_EQ(acknowledged, 1);
  EXPECT_THAT(rig.records(), ElementsAre(key_record(kScanA), key_record(kScanA, true)));
  EXPECT_EQ(batches_when_acknowledged, 2u) << "the release had gone out";
  EXPECT_THAT(rig.telemetry.entries, ElementsAre(::testing::Field(&RecordingTelemetry::Entry::event,
                                                                  TelemetryEvent(MacroStarted{"m", 1}))));
}

TEST(Executor, StopWhileIdleIsReportedAndStartWithoutActionsPlaysNothing) {
  ExecutorRig rig;
  rig.time.at(0, stop());
  rig.time.at(1 * kMs, start(macro({}, 1, "empty")));
  rig.run();
  EXPECT_TRUE(rig.batches().empty());
  EXPECT_THAT(
      rig.telemetry.entries,
      ElementsAre(
          ::testing::Field(&RecordingTelemetry::Entry::event, TelemetryEvent(MacroStopped{"stop_command"})),
          ::testing::Field(&RecordingTelemetry::Entry::event, TelemetryEvent(MacroStarted{"empty", 1}))));
}

TEST(Executor, NewStartCutsTheOldMacroOffAndPlaysFromTheFirstAction) {
  ExecutorRig rig;
  rig.time.at(0, start(macro({KeyDown{"a"}, Delay{10'000}, KeyUp{"c"}}, 0, "old")));
  rig.time.at(500 * kMs, start(macro({KeyUp{"b"}}, 1, "new")));
  rig.run();
  const auto batches = rig.batches();
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_THAT(batches[1].records, ElementsAre(key_record(kScanA, true)));
  EXPECT_THAT(batches[2].records, ElementsAre(key_record(kScanB, true)));
  EXPECT_AT(batches[2].at, 500 * kMs);
  ASSERT_EQ(rig.telemetry.entries.size(), 2u);
  EXPECT_EQ(rig.telemetry.entries[1].event, TelemetryEvent(MacroStarted{"new", 1}));
}

TEST(Executor, StartsInOrderAndOnlyTheLastOfABurstPlays) {
  ExecutorRig rig;
  for (int i = 0; i < 10; ++i)
    rig.time.at(0, start(macro({KeyUp{i == 9 ? "b" : "a"}}, 1, "m" + std::to_string(i))));
  rig.run();
  ASSERT_EQ(rig.telemetry.entries.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(rig.telemetry.entries[i].event, TelemetryEvent(MacroStarted{"m" + std::to_string(i), 1}));
  }
  EXPECT_THAT(released_scans(rig), ElementsAre(kScanB));
}

TEST(Executor, KeyHoldsAreAbsorbedAndDeadlinesDoNotDrift) {
  // Slow SendInput calls and a late timer must not add up over the macro.
  ExecutorRig rig;
  rig.send_cost = 200 * kUs;
  rig.time.set_overshoot([](std::size_t) { return 500 * kUs; });
  constexpr int kPresses = 200;
  rig.time.at(0, start(macro({KeyPress{"a"}, Delay{40}}, kPresses)));
  rig.run();
  int k = 0;
  for (const auto& b : rig.batches()) {
    if (b.records.at(0).flags & platform::kKeyEventKeyUp) continue;
    EXPECT_AT(b.at, k * 40 * kMs);
    ++k;
  }
  EXPECT_EQ(k, kPresses);
}

TEST(Executor, HugeDelaysSaturateAndWaitUntilStop) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  ExecutorRig rig;
  rig.time.at(0, start(macro({KeyDown{"a"}, Delay{kMax}, Delay{kMax}, KeyUp{"b"}})));
  rig.time.at(5000 * kMs, stop());
  rig.run();
  EXPECT_THAT(rig.records(), ElementsAre(key_record(kScanA), key_record(kScanA, true)));
  EXPECT_LE(rig.time.timed_waits().size(), 2u) << "a saturated deadline is one long wait, not a busy loop";
  EXPECT_AT(rig.telemetry.entries.back().at, 5000 * kMs);
}

struct StopCase {
  std::string wait;
  std::vector<records::ActionPayload> actions;
  Duration stop_at;
};

TEST(Executor, StopEndsEveryKindOfWaitAtOnceAndLeavesNothingHeld) {
  const std::vector<StopCase> cases = {
      {"main-loop timed wait", {KeyDown{"a"}, Delay{10'000}}, 3 * kMs},
      {"main-loop spin", {KeyDown{"a"}, Delay{10}}, 9'600 * kUs},
      {"hold, timed part", {KeyDown{"a"}, KeyPress{"b"}}, 3 * kMs},
      {"hold, spin", {KeyDown{"a"}, KeyPress{"b"}}, 9 * kMs},
      {"click hold", {KeyDown{"a"}, records::MouseClick{"left"}}, 2 * kMs},
      {"double-click gap", {KeyDown{"a"}, records::MouseDoubleClick{"left"}}, 15 * kMs},
      {"move tick", {KeyDown{"a"}, MouseMoveRelative{100, 0, 100}}, 50 * kMs + 500 * kUs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wait);
    ExecutorRig rig;
    rig.time.at(0, start(macro(c.actions, 0)));
    rig.time.at(c.stop_at, stop());
    rig.run();
    ASSERT_EQ(rig.telemetry.entries.size(), 2u);
    EXPECT_AT(rig.telemetry.entries[1].at, c.stop_at);
    const auto batches = rig.batches();
    ASSERT_FALSE(batches.empty());
    EXPECT_LE(batches.back().at, c.stop_at + kSlack) << "nothing goes out after the Stop";
    // Every key and button that went down came up again.
    int keys_down = 0, buttons_down = 0;
    for (const auto& r : rig.records()) {
      if (r.is_keyboard()) keys_down += (r.flags & platform::kKeyEventKeyUp) ? -1 : 1;
      if (!r.is_keyboard() && (r.flags & platform::kMouseEventLeftDown)) ++buttons_down;
      if (!r.is_keyboard() && (r.flags & platform::kMouseEventLeftUp)) --buttons_down;
    }
    EXPECT_EQ(keys_down, 0);
    EXPECT_EQ(buttons_down, 0);
  }
}

TEST(Executor, LogsEachActionAtDebug) {
  logging::CaptureSink capture;
  ExecutorRig rig;
  rig.time.at(0, start(macro({Delay{100}, MouseMoveRelative{1, 2, 3}, SkipPoint{}})));
  rig.run();
  EXPECT_THAT(capture.messages("keltrin_lib::macro_engine"),
              ElementsAre("executing action 0: Delay(100)",
                          "executing action 1: MouseMoveRelative { x: 1, y: 2, duration: 3 }",
                          "executing action 2: SkipPoint"));
}

TEST(Executor, ClosedChannelReleasesAndEnds) {
  ExecutorRig rig;
  rig.time.at(0, start(macro({KeyDown{"a"}, Delay{10'000}})));
  rig.time.close_at(20 * kMs);
  rig.run();
  EXPECT_THAT(rig.records(), ElementsAre(key_record(kScanA), key_record(kScanA, true)));
}

}  // namespace
}  // namespace keltrin::macro_engine::testing

namespace keltrin::macro_engine::testing {
namespace {

TEST(ChannelCommandSource, LongTimedWaitEndsForACommandOrTheLastSenderGoing) {
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "closed" : "command");
    auto [sender, receiver] = util::make_channel<EngineCommand>();
    ChannelCommandSource source(std::move(receiver));
    // The helper acts only once told to, so the receive below usually waits already; an hour's wait
    // ends in time only if the send or the drop wakes it.
    auto [go_tx, go_rx] = util::make_channel<int>();
    auto helper = util::spawn_thread(util::StackSize::k2MiB,
                                     [sender = std::move(sender), go = std::move(go_rx), close]() mutable {
                                       (void)go.recv();
                                       if (!close) (void)sender.send(stop());
                                       auto drop = std::move(sender);
                                     });
    ASSERT_TRUE(helper);
    ASSERT_TRUE(go_tx.send(0));
    const auto got = source.recv_for(3'600'000 * kMs);
    if (close) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), util::RecvError::Closed);
    } else {
      ASSERT_TRUE(got);
      EXPECT_TRUE(std::holds_alternative<StopCommand>(*got));
    }
  }
}

TEST(ChannelCommandSource, TimedWaitWithNothingSentRunsItsCourse) {
  auto [sender, receiver] = util::make_channel<EngineCommand>();
  ChannelCommandSource source(std::move(receiver));
  const Instant begin = platform::system_clock().now();
  const auto got = source.recv_for(5 * kMs);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), util::RecvError::Empty);
  EXPECT_GE(platform::system_clock().now() - begin, 5 * kMs);
  ASSERT_TRUE(sender.send(stop()));
  EXPECT_TRUE(source.recv()) << "the blocking receive takes what was sent";
}

TEST(ChannelCommandSource, WakeProbesLeaveEveryCommandQueued) {
  {
    // Sent before the source existed, so before its signal could hear of it: no probe may wait.
    auto [sender, receiver] = util::make_channel<EngineCommand>();
    ASSERT_TRUE(sender.send(stop()));
    ChannelCommandSource source(std::move(receiver));
    EXPECT_EQ(source.measure_wake_lateness(), 0);
    EXPECT_TRUE(source.try_recv()) << "the command is still there";
  }
  {
    // Sent while the probes run, or after them on a slow machine: either way it is received.
    auto [sender, receiver] = util::make_channel<EngineCommand>();
    ChannelCommandSource source(std::move(receiver));
    auto helper = util::spawn_thread(util::StackSize::k2MiB,
                                     [sender = std::move(sender)]() mutable { (void)sender.send(stop()); });
    ASSERT_TRUE(helper);
    (void)source.measure_wake_lateness();
    helper->join();
    const auto got = source.try_recv();
    ASSERT_TRUE(got);
    EXPECT_TRUE(std::holds_alternative<StopCommand>(*got));
  }
}

TEST(ExecutorOnRealThreads, KeepsDelaysAndHoldsAtLeastAsLongAsAsked) {
  platform::standin::StandinInputSink sink;  // stamps batches with the steady clock
  platform::SendInputFallback fallback(sink, [] { return platform::ScreenSize{1920, 1080}; });
  platform::RecordingThreadControl control;  // spins and sleeps for real
  TelemetryHub telemetry;
  SafetyStore safety;
  auto [sender, receiver] = util::make_channel<EngineCommand>();
  auto thread = util::spawn_thread(util::StackSize::k2MiB, [&, receiver = std::move(receiver)]() mutable {
    const ExecutorDeps deps{platform::system_clock(), control, sink, fallback, telemetry, safety};
    ChannelCommandSource commands(std::move(receiver));
    run_executor(deps, commands);
  });
  ASSERT_TRUE(thread);
  const auto sent = std::chrono::steady_clock::now().time_since_epoch();
  ASSERT_TRUE(sender.send(start(macro({KeyUp{"a"}, Delay{20}, KeyPress{"b"}, KeyUp{"c"}}))));
  while (sink.batches().size() < 4) std::this_thread::yield();
  { auto drop = std::move(sender); }
  thread->join();
  const auto batches = sink.batches();
  ASSERT_EQ(batches.size(), 4u);
  // Deadlines count from when the Start was handled, which is after it was sent.
  EXPECT_GE(batches[1].time - sent, std::chrono::milliseconds(20));
  EXPECT_GE(batches[2].time - batches[1].time, std::chrono::milliseconds(10)) << "a key hold lasts 10 ms";
  EXPECT_GE(batches[3].time, batches[2].time);
  EXPECT_THAT(released_scans_of(sink.accepted_records()), ElementsAre(kScanA, kScanB, kScanC));
}

}  // namespace
}  // namespace keltrin::macro_engine::testing
