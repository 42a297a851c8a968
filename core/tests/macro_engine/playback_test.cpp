/*
 * Runs whole macros through ExecutorRig, whose time.at schedules start and stop commands and whose
 * batches() lists each batch sent with its time. Each action under test is followed by a KeyUp of
 * z, whose release record marks when the next action began, so the gap before it measures how long
 * the action took. Times are checked within kSlack, and the rig's telemetry shows where a stop
 * landed among the batches.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "logging/log.h"
#include "macro_engine/executor_rig.h"

namespace keltrin::macro_engine::testing {
namespace {

using namespace records;
using platform::kMouseEventLeftDown;
using platform::kMouseEventLeftUp;
using platform::kMouseEventMiddleDown;
using platform::kMouseEventMiddleUp;
using platform::kMouseEventRightDown;
using platform::kMouseEventRightUp;
using platform::SendInputFallback;
using ::testing::ElementsAre;

constexpr std::uint16_t kScanZ = 0x2C;  // the marker key played after the action under test

struct Sent {
  Duration at;  // from the action's start
  std::vector<InputRecord> records;
};

struct KindCase {
  std::string name;
  ActionPayload action;
  std::vector<Sent> sent;                    // the batches of the action itself
  Duration next_action_at;                   // when the action after it begins
  std::vector<InputRecord> released_at_end;  // what the finished macro still let go of
};

// Expected absolute move, scaled by the fallback's own formula against a 1920×1080 screen.
InputRecord abs_move(std::int32_t x, std::int32_t y) {
  return InputRecord::mouse(SendInputFallback::to_absolute(x, 1920), SendInputFallback::to_absolute(y, 1080),
                            0, platform::kMouseEventMove | platform::kMouseEventAbsolute);
}

// The batches expected are the action's own, then the marker, then one more only when the macro
// ended with something still held. Worked: KeyPress holds its key 10 ms, so enter goes at 0, its
// release at 10 ms and the marker after that, while KeyDown leaves its key down until the end. A
// timed absolute move still jumps at once, and unknown keys, comments and skip points send nothing
// and take no time.
TEST(Playback, EachKindSendsItsRecordsAndTakesItsTime) {
  const InputRecord enter = key_record(0x1C), enter_up = key_record(0x1C, true);
  const std::vector<KindCase> cases = {
      {"Delay", Delay{100}, {}, 100 * kMs, {}},
      {"Delay 0", Delay{0}, {}, 0, {}},
      {"KeyDown", KeyDown{"a"}, {{0, {key_record(0x1E)}}}, 0, {key_record(0x1E, true)}},
      {"KeyUp without KeyDown", KeyUp{"shift"}, {{0, {key_record(0x2A, true)}}}, 0, {}},
      {"KeyPress holds 10 ms", KeyPress{"enter"}, {{0, {enter}}, {10 * kMs, {enter_up}}}, 10 * kMs, {}},
      {"KeyPress unknown key", KeyPress{"nosuchkey"}, {}, 0, {}},
      {"KeyPress extended key",
       KeyPress{"delete"},
       {{0, {key_record(0x53, false, true)}}, {10 * kMs, {key_record(0x53, true, true)}}},
       10 * kMs,
       {}},
      {"instant relative move", MouseMoveRelative{10, 0, 0}, {{0, {move_record(10, 0)}}}, 0, {}},
      {"absolute move jumps", MouseMoveAbsolute{500, 300, 2000}, {{0, {abs_move(500, 300)}}}, 0, {}},
      {"click",
       MouseClick{"left"},
       {{0, {button_record(kMouseEventLeftDown)}}, {10 * kMs, {button_record(kMouseEventLeftUp)}}},
       10 * kMs,
       {}},
      {"double click",
       MouseDoubleClick{"right"},
       {{0, {button_record(kMouseEventRightDown)}},
        {10 * kMs, {button_record(kMouseEventRightUp)}},
        {20 * kMs, {button_record(kMouseEventRightDown)}},
        {30 * kMs, {button_record(kMouseEventRightUp)}}},
       30 * kMs,
       {}},
      {"hold",
       MouseHold{"middle"},
       {{0, {button_record(kMouseEventMiddleDown)}}},
       0,
       {button_record(kMouseEventMiddleUp)}},
      {"release without hold", MouseRelease{"middle"}, {{0, {button_record(kMouseEventMiddleUp)}}}, 0, {}},
      {"scroll up",
       MouseScroll{"Up"},
       {{0, {InputRecord::mouse(0, 0, 360, platform::kMouseEventWheel)}}},
       0,
       {}},
      {"comment", Comment{"note"}, {}, 0, {}},
      {"skip point", SkipPoint{}, {}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExecutorRig rig;
    rig.time.at(0, start(macro({c.action, KeyUp{"z"}})));
    rig.run();
    auto batches = rig.batches();
    ASSERT_EQ(batches.size(), c.sent.size() + 1 + (c.released_at_end.empty() ? 0 : 1));
    for (std::size_t i = 0; i < c.sent.size(); ++i) {
      EXPECT_EQ(batches[i].records, c.sent[i].records) << "batch " << i;
      EXPECT_GE(batches[i].at, c.sent[i].at);
      EXPECT_LE(batches[i].at, c.sent[i].at + kSlack);
    }
    // The marker follows the action's batches, and its time is when the next action began.
    const auto& marker = batches[c.sent.size()];
    EXPECT_THAT(marker.records, ElementsAre(key_record(kScanZ, true)));
    EXPECT_GE(marker.at, c.next_action_at);
    EXPECT_LE(marker.at, c.next_action_at + kSlack);
    if (!c.released_at_end.empty()) {
      EXPECT_EQ(batches.back().records, c.released_at_end);
    }
  }
}

// An unknown button name plays as Left with the warning, and the held button is let go when the
// macro ends.
TEST(Playback, UnknownButtonIsLeftWithAWarning) {
  logging::CaptureSink capture;
  ExecutorRig rig;
  rig.time.at(0, start(macro({MouseHold{"back"}})));
  rig.run();
  EXPECT_THAT(rig.records(),
              ElementsAre(button_record(kMouseEventLeftDown), button_record(kMouseEventLeftUp)));
  const auto lines = capture.messages("keltrin_lib::macro_engine");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "unknown mouse button 'back', defaulting to Left"),
            lines.end());
}

// Stopping 3 ms into a 10 ms KeyPress sends the release once, at the stop, and not again when the
// hold would have ended. The second telemetry entry counts two batches already sent, so the
// release went out before the stop was recorded.
TEST(Playback, StopDuringKeyPressHoldReleasesTheKeyOnceBeforeTheStop) {
  ExecutorRig rig;
  rig.time.at(0, start(macro({KeyPress{"a"}})));
  rig.time.at(3 * kMs, stop());
  rig.run();
  const auto batches = rig.batches();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_THAT(batches[1].records, ElementsAre(key_record(0x1E, true)));
  EXPECT_NEAR(batches[1].at, 3 * kMs, kSlack);
  ASSERT_EQ(rig.telemetry.entries.size(), 2u);
  EXPECT_EQ(rig.telemetry.entries[1].batches_before, 2u);
}

// Both KeyDowns are sent, but shift is held only once, so the single KeyUp leaves nothing to
// release at the end and only three records go out.
TEST(Playback, RepeatedKeyDownIsHeldOnce) {
  ExecutorRig rig;
  rig.time.at(0, start(macro({KeyDown{"shift"}, KeyDown{"shift"}, KeyUp{"shift"}})));
  rig.run();
  EXPECT_THAT(rig.records(), ElementsAre(key_record(0x2A), key_record(0x2A), key_record(0x2A, true)));
}

// The remainder survives between actions: 0.3 + 0.3 + 0.5 = 1.1 yields a single one-pixel move.
TEST(Playback, FractionalMovesCarryAcrossActions) {
  ExecutorRig rig;
  rig.time.at(0, start(macro({MouseMoveRelative{0.3, 0, 0}, MouseMoveRelative{0.3, 0, 0},
                              MouseMoveRelative{0.5, 0, 0}})));
  rig.run();
  EXPECT_THAT(rig.records(), ElementsAre(move_record(1, 0)));
}

std::int32_t total_dx(const ExecutorRig& rig) {
  std::int32_t sum = 0;
  for (const auto& r : rig.records()) sum += r.dx;
  return sum;
}

// A 100 px move over 100 ms steps every 4 ms, about 25 steps, each flushed alone, summing to
// exactly 100; only the inner gaps are held to 4 ms. Stopped at 50 ms, roughly half the distance
// has gone out and nothing is sent after the stop.
TEST(Playback, TimedMoveStepsEveryFourMillisecondsAndLandsExactly) {
  ExecutorRig rig;
  rig.time.at(0, start(macro({MouseMoveRelative{100, 0, 100}, KeyUp{"z"}})));
  rig.run();
  auto batches = rig.batches();
  ASSERT_FALSE(batches.empty());
  const auto marker = batches.back();
  batches.pop_back();
  EXPECT_GE(batches.size(), 23u);
  EXPECT_LE(batches.size(), 26u);
  std::int32_t sum = 0;
  for (std::size_t i = 0; i < batches.size(); ++i) {
    ASSERT_EQ(batches[i].records.size(), 1u) << "every step is flushed at once";
    sum += batches[i].records[0].dx;
    EXPECT_EQ(batches[i].records[0].dy, 0);
    if (i > 0 && i + 1 < batches.size()) {
      EXPECT_NEAR(batches[i].at - batches[i - 1].at, 4 * kMs, 10 * kUs);
    }
  }
  EXPECT_EQ(sum, 100);
  // The cursor advances by exactly the duration, whatever the last tick overshot.
  EXPECT_GE(marker.at, 100 * kMs);
  EXPECT_LE(marker.at, 104 * kMs + kSlack);

  ExecutorRig stopped;
  stopped.time.at(0, start(macro({MouseMoveRelative{100, 0, 100}})));
  stopped.time.at(50 * kMs, stop());
  stopped.run();
  EXPECT_NEAR(total_dx(stopped), 50, 4);
  EXPECT_LE(stopped.batches().back().at, 50 * kMs + kSlack);
}

// A duration as large as UINT64_MAX acts as endless: the move runs until the stop at 100 ms, which
// telemetry records on time.
TEST(Playback, EndlessMoveOfHugeDurationRunsUntilStop) {
  ExecutorRig rig;
  rig.time.at(0, start(macro({MouseMoveRelative{1e9, 0, UINT64_MAX}})));
  rig.time.at(100 * kMs, stop());
  rig.run();
  ASSERT_EQ(rig.telemetry.entries.size(), 2u);
  EXPECT_NEAR(rig.telemetry.entries[1].at, 100 * kMs, kSlack);
}

}  // namespace
}  // namespace keltrin::macro_engine::testing
