/*
 * Exercises InputInjector, which turns key, button, move and scroll requests into InputRecord
 * values and hands them to a sink. Key, button and relative-move requests wait in the injector's
 * batch and only reach the sink on flush. Absolute moves, scroll turns and keys the injector
 * cannot send by scan code go straight out through SendInputFallback. The standin sink records
 * every call, can be told to refuse or partly accept a batch, and can override the platform
 * lookups the fallback relies on. The held state tracks pressed keys, buttons and fractional move
 * remainders so that release_held_inputs can undo them.
 */
#include "macro_engine/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "logging/log.h"
#include "platform/standin/input_sink.h"

namespace keltrin::platform {
// Readable failures for record comparisons.
void PrintTo(const InputRecord& r, std::ostream* os) {
  *os << "{type " << r.type << ", vk " << r.vk << ", scan 0x" << std::hex << r.scan << std::dec << ", dx "
      << r.dx << ", dy " << r.dy << ", data " << r.mouse_data << ", flags 0x" << std::hex << r.flags
      << std::dec << ", time " << r.time << ", extra " << r.extra_info << "}";
}
}  // namespace keltrin::platform

namespace keltrin::macro_engine {
namespace {

using platform::InputRecord;
using Records = std::vector<InputRecord>;
using Kind = KeyCode::Kind;

// Short names for the flag bits the expected records are built from: scan-code key records carry
// kScan, releases add kUp and extended keys add kExt.
constexpr std::uint32_t kScan = platform::kKeyEventScanCode;
constexpr std::uint32_t kUp = platform::kKeyEventKeyUp;
constexpr std::uint32_t kExt = platform::kKeyEventExtendedKey;
// The int32 limits a move is clamped to when a double is too large for a record field.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Expected key record in scan-code form: vk is left 0, so only scan and flags name the key.
InputRecord key_record(std::uint16_t scan, std::uint32_t flags) {
  return InputRecord::keyboard(0, scan, flags);
}
// Expected button record: no motion or wheel data, only the button's flag bits.
InputRecord mouse_record(std::uint32_t flags) {
  return InputRecord::mouse(0, 0, 0, flags);
}
InputRecord move_record(std::int32_t dx, std::int32_t dy) {
  return InputRecord::mouse(dx, dy, 0, platform::kMouseEventMove);
}

// Copies the pending batch so it can be compared with EXPECT_EQ and printed through PrintTo on
// failure.
Records batch_of(const InputInjector& in) {
  return {in.batch().records().begin(), in.batch().records().end()};
}

// Shared fixture: the sink's clock is pinned at zero, and the fallback reports a 1920×1080 primary
// screen, which the absolute-move cases scale against.
class InputTest : public ::testing::Test {
 protected:
  platform::standin::StandinInputSink sink{[] { return std::chrono::nanoseconds{0}; }};
  platform::SendInputFallback fallback{sink, [] { return platform::ScreenSize{1920, 1080}; }};
  // The injector and the fallback both write to the same sink, so records sent by either path show
  // up in sink.accepted_records().
  InputInjector in{sink, fallback};
};

// For each name, a queued press and release must become two scan-code records, the second with kUp
// added; "a" and "A" share 0x1E, so letter case does not change the key sent.
TEST_F(InputTest, KeyRecordsByScanCode) {
  struct Case {
    const char* name;
    std::uint16_t scan;
    bool extended;
  } cases[] = {
      {"a", 0x1E, false},
      {"A", 0x1E, false},
      {"z", 0x2C, false},
      {"!", 0x02, false},
      {";", 0x27, false},
      {"enter", 0x1C, false},
      {"space", 0x39, false},
      {"tab", 0x0F, false},
      {"shift", 0x2A, false},
      {"ctrl", 0x1D, false},
      {"alt", 0x38, false},
      {"esc", 0x01, false},
      {"caps", 0x3A, false},
      {"backspace", 0x0E, false},
      {"delete", 0x53, true},
      {"home", 0x47, true},
      {"end", 0x4F, true},
      {"pageup", 0x49, true},
      {"pagedown", 0x51, true},
      {"arrowup", 0x48, true},
      {"down", 0x50, true},
      {"left", 0x4B, true},
      {"right", 0x4D, true},
      {"f1", 0x3B, false},
      {"f12", 0x58, false},
      {"f13", 0x64, false},
      {"f24", 0x76, false},
      {"numpad0", 0x52, false},
      {"num9", 0x49, false},
      {"num+", 0x4E, false},
      {"num-", 0x4A, false},
      {"num*", 0x37, false},
      {"num.", 0x53, false},
      {"num/", 0x35, true},
      // The Windows key's scan code is an extended one; without the flag it would be another key.
      {"win", 0x5B, true},
  };
  for (const Case& c : cases) {
    // A fresh injector per case keeps earlier cases' records out of the batch being compared.
    InputInjector injector{sink, fallback};
    const std::optional<KeyCode> key = resolve_key(c.name);
    ASSERT_TRUE(key) << c.name;
    ASSERT_TRUE(injector.queue_key_input(*key, KeyDirection::Press)) << c.name;
    ASSERT_TRUE(injector.queue_key_input(*key, KeyDirection::Release)) << c.name;
    // Example: "delete" expects kScan | kExt on the press and kScan | kExt | kUp on the release.
    const std::uint32_t flags = kScan | (c.extended ? kExt : 0);
    EXPECT_EQ(batch_of(injector), (Records{key_record(c.scan, flags), key_record(c.scan, flags | kUp)}))
        << c.name;
  }
  // Every case only queued, so the shared sink must not have been called.
  EXPECT_TRUE(sink.batches().empty()) << "queueing sends nothing";
}

// Numbered keys map to consecutive virtual keys: F1 is 112, so F13 is 112 + 12 = 124, and numpad 0
// to 9 run from 96 to 105.
TEST(InputVirtualKeys, NumberedKeys) {
  EXPECT_EQ(virtual_key_of(KeyCode::function_key(13)).vk, 124);
  EXPECT_EQ(virtual_key_of(KeyCode::function_key(1)).vk, 112);
  EXPECT_EQ(virtual_key_of(KeyCode::numpad_digit(0)).vk, 96);
  EXPECT_EQ(virtual_key_of(KeyCode::numpad_digit(9)).vk, 105);
}

// Keys that miss the scan-code path are sent at once through the fallback, with one warning per
// event. Insert has a vk of 0 in the injector, so the fallback sends vk 45 with an extended scan
// code. A character whose lookup answers -1, or a control character, goes out as a Unicode record
// whose scan field holds the character. A vk whose scan code maps to 0 is sent by vk alone,
// keeping kExt for an extended key such as Home.
TEST_F(InputTest, KeysWithoutScanCodeGoThroughTheFallback) {
  const char* insert_warning =
      "[macro_engine] warning: vk is 0 for key Insert, falling back to fallback input";
  struct Case {
    const char* what;
    KeyCode key;
    std::optional<char> unmapped_char;       // VkKeyScanA answers -1 for it
    std::optional<std::uint32_t> zero_scan;  // MapVirtualKeyA answers 0 for this vk
    InputRecord press;
    std::string warning;
  } cases[] = {
      {"insert", KeyCode::of(Kind::Insert), {}, {}, InputRecord::keyboard(45, 0x52, kExt), insert_warning},
      {"unmapped char",
       KeyCode::character('q'),
       'q',
       {},
       InputRecord::keyboard(0, 'q', platform::kKeyEventUnicode),
       "[macro_engine] warning: vk is 0 for key Char('q'), falling back to fallback input"},
      {"control char",
       KeyCode::character('\x01'),
       {},
       {},
       InputRecord::keyboard(0, 1, platform::kKeyEventUnicode),
       "[macro_engine] warning: vk is 0 for key Char('\\x01'), falling back to fallback input"},
      {"zero scan",
       KeyCode::character('a'),
       {},
       65,
       InputRecord::keyboard(65, 0, 0),
       "[macro_engine] warning: scancode is 0 for vk 65 (key Char('a')), falling back to fallback input"},
      {"zero scan, extended",
       KeyCode::of(Kind::Home),
       {},
       36,
       InputRecord::keyboard(36, 0, kExt),
       "[macro_engine] warning: scancode is 0 for vk 36 (key Home), falling back to fallback input"},
  };
  for (const Case& c : cases) {
    // Each case builds its own sink and fallback, so the lookup overrides set below stay within
    // that case.
    platform::standin::StandinInputSink s;
    platform::SendInputFallback f{s};
    InputInjector injector{s, f};
    if (c.unmapped_char) s.override_vk_key_scan(*c.unmapped_char, -1);
    if (c.zero_scan) s.override_scan_code(*c.zero_scan, 0);
    logging::CaptureSink capture;
    ASSERT_TRUE(injector.queue_key_input(c.key, KeyDirection::Press)) << c.what;
    ASSERT_TRUE(injector.queue_key_input(c.key, KeyDirection::Release)) << c.what;
    // The batch stays empty because fallback keys are sent immediately rather than queued.
    EXPECT_TRUE(injector.batch().empty()) << c.what;
    // The expected release is the press with kUp set and every other field equal.
    InputRecord release = c.press;
    release.flags |= kUp;
    EXPECT_EQ(s.accepted_records(), (Records{c.press, release})) << c.what;
    // One line per event: press and release each warn.
    EXPECT_EQ(capture.messages("keltrin_lib::macro_engine"), (std::vector<std::string>{c.warning, c.warning}))
        << c.what;
  }
}

// When the fallback's send is refused, queue_key_input itself fails, and its error names the
// fallback path.
TEST_F(InputTest, FallbackFailureIsTheKeysError) {
  sink.accept_at_most(0);
  Result<void> r = in.queue_key_input(KeyCode::of(Kind::Insert), KeyDirection::Press);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("fallback input"), std::string::npos) << r.error();
}

// Each button presses and releases with its own pair of flag bits, e.g. Right with 0x08 and 0x10;
// the shared injector's batch is cleared between cases.
TEST_F(InputTest, MouseButtonRecords) {
  struct Case {
    MouseButton button;
    std::uint32_t down, up;
  } cases[] = {
      {MouseButton::Left, 0x02, 0x04}, {MouseButton::Right, 0x08, 0x10}, {MouseButton::Middle, 0x20, 0x40}};
  for (const Case& c : cases) {
    in.batch().clear();
    in.queue_mouse_button(c.button, KeyDirection::Press);
    in.queue_mouse_button(c.button, KeyDirection::Release);
    EXPECT_EQ(batch_of(in), (Records{mouse_record(c.down), mouse_record(c.up)}));
  }
}

// Relative moves add into held().remainder_x and remainder_y, and only whole pixels are queued.
// Worked: 0.4 three times sums to 1.2, so one move of 1 is queued and 0.2 stays; -1.7 queues -1
// and keeps -0.7, so the whole part is taken toward zero. A sum under one pixel, like 0.9 and
// -0.9, queues nothing. 1e12 is clamped to kMax with the excess kept as remainder, and a NaN axis
// sends 0 while its remainder stays NaN.
TEST_F(InputTest, RelativeMovesCarryFractions) {
  struct Move {
    double dx, dy;
  };
  struct Case {
    std::vector<Move> moves;
    Records want;
    double rem_x, rem_y;
  } cases[] = {
      {{{0.4, 0}, {0.4, 0}, {0.4, 0}}, {move_record(1, 0)}, 0.2, 0},
      {{{-1.7, 2.2}}, {move_record(-1, 2)}, -0.7, 0.2},
      {{{0.3, 0}, {0.3, 0}, {0.5, 0}}, {move_record(1, 0)}, 0.1, 0},
      {{{10, 0}}, {move_record(10, 0)}, 0, 0},
      {{{0.9, -0.9}}, {}, 0.9, -0.9},
      {{{1e12, 0}}, {move_record(kMax, 0)}, 1e12 - kMax, 0},
      {{{-1e12, 5}}, {move_record(kMin, 5)}, -1e12 - kMin, 0},
      {{{std::nan(""), 3}}, {move_record(0, 3)}, std::nan(""), 0},
  };
  for (const Case& c : cases) {
    InputInjector injector{sink, fallback};
    // A fresh injector per case makes every remainder start at zero.
    for (const Move& m : c.moves) injector.queue_relative_move(m.dx, m.dy);
    EXPECT_EQ(batch_of(injector), c.want);
    // NaN never compares equal, so that case is checked with isnan instead of EXPECT_NEAR.
    if (std::isnan(c.rem_x)) {
      EXPECT_TRUE(std::isnan(injector.held().remainder_x));
    } else {
      EXPECT_NEAR(injector.held().remainder_x, c.rem_x, 1e-9);
    }
    EXPECT_NEAR(injector.held().remainder_y, c.rem_y, 1e-9);
  }
}

// move_pointer_absolute takes the whole pixel, scales it to 0..65535 over width-1 and height-1,
// and sends it at once. Worked: 959.5, 539.99 become pixel 959, 539, so 959 × 65535 / 1919 ≈
// 32750.4 gives 32750 and 539 × 65535 / 1079 ≈ 32737.1 gives 32737. The far corner 1919, 1079
// lands exactly on 65535, 1e12 clamps to kMax and NaN becomes 0.
TEST_F(InputTest, AbsoluteMovesScaleToThePrimaryScreen) {
  constexpr std::uint32_t kAbs = platform::kMouseEventMove | platform::kMouseEventAbsolute;
  struct Case {
    double x, y;
    std::int32_t ax, ay;
  } cases[] = {
      {100.9, -5.5, 3415, -304},  // pixel (100, -5): 100 x 65535 / 1919 and -5 x 65535 / 1079, rounded
      {0, 0, 0, 0},
      {1919, 1079, 65535, 65535},
      {959.5, 539.99, 32750, 32737},
      {1e12, std::nan(""), kMax, 0},
  };
  for (const Case& c : cases) {
    // Clearing the sink per case leaves only this move's record in accepted_records.
    sink.clear();
    ASSERT_TRUE(in.move_pointer_absolute(c.x, c.y));
    EXPECT_EQ(sink.accepted_records(), (Records{InputRecord::mouse(c.ax, c.ay, 0, kAbs)}))
        << c.x << "," << c.y;
  }
  // Absolute moves never pass through the batch.
  EXPECT_TRUE(in.batch().empty());
  // With a one-pixel screen the divisor becomes 1: 5 × 65535 / 1 = 327675.
  EXPECT_EQ(platform::SendInputFallback::to_absolute(5, 1), 327675)
      << "a one-pixel screen does not divide by 0";
  // A refused send makes the absolute move report failure.
  sink.accept_at_most(0);
  EXPECT_FALSE(in.move_pointer_absolute(1, 1));
}

// scroll_wheel trims the text and ignores case, then sends one wheel record of three notches, 360
// units or 120 each. "up" and "right" give +360, "left" gives -360 on the horizontal wheel, and
// anything else, including "sideways" and the empty string, scrolls down by -360. A leading
// non-breaking space is trimmed as well.
TEST_F(InputTest, ScrollTurnsThreeNotches) {
  constexpr std::uint32_t kV = platform::kMouseEventWheel;
  constexpr std::uint32_t kH = platform::kMouseEventHWheel;
  struct Case {
    const char* text;
    std::int32_t data;
    std::uint32_t flags;
  } cases[] = {
      {"Up", 360, kV},    {"UP", 360, kV},        {" up ", 360, kV},
      {"Down", -360, kV}, {"sideways", -360, kV}, {"", -360, kV},
      {"left", -360, kH}, {"Right", 360, kH},     {"\u00A0RIGHT", 360, kH},
  };
  for (const Case& c : cases) {
    sink.clear();
    ASSERT_TRUE(in.scroll_wheel(c.text));
    EXPECT_EQ(sink.accepted_records(), (Records{InputRecord::mouse(0, 0, c.data, c.flags)})) << c.text;
  }
  // A refused send makes scroll_wheel fail.
  sink.accept_at_most(0);
  EXPECT_FALSE(in.scroll_wheel("up"));
}

// A flush the sink refuses outright returns an error and leaves the batch untouched; records
// pushed later join its end, and the next flush sends all of them in one call. The refused attempt
// still counts as a sink call, which is why two batches are seen.
TEST_F(InputTest, RefusedFlushKeepsEverythingForTheNextOne) {
  const InputRecord a = key_record(0x1E, kScan), b = key_record(0x30, kScan), c = mouse_record(0x02);
  // Flushing an empty batch succeeds without calling the sink.
  EXPECT_TRUE(in.flush_input_batch()) << "an empty batch is not sent";
  EXPECT_TRUE(sink.batches().empty());

  in.batch().push(a);
  in.batch().push(b);
  sink.accept_at_most(0);
  Result<void> refused = in.flush_input_batch();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "SendInput failed to send any events");
  EXPECT_EQ(batch_of(in), (Records{a, b}));

  in.batch().push(c);
  // nullopt lifts the limit, so the sink accepts everything again.
  sink.accept_at_most(std::nullopt);
  ASSERT_TRUE(in.flush_input_batch());
  EXPECT_TRUE(in.batch().empty());
  const auto batches = sink.batches();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1].records, (Records{a, b, c})) << "all of them in one call, oldest first";
  EXPECT_EQ(sink.accepted_records(), (Records{a, b, c}));
}

// push_result(1) makes the sink accept one record of three, so the flush still succeeds but
// removes only a from the front; b and c wait and go out, in order, on the next flush.
TEST_F(InputTest, PartialFlushKeepsTheRest) {
  const InputRecord a = key_record(0x1E, kScan), b = key_record(0x30, kScan), c = key_record(0x2E, kScan);
  for (const InputRecord& r : {a, b, c}) in.batch().push(r);
  sink.push_result(1);
  ASSERT_TRUE(in.flush_input_batch());
  EXPECT_EQ(batch_of(in), (Records{b, c}));
  ASSERT_TRUE(in.flush_input_batch());
  const auto batches = sink.batches();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1].records, (Records{b, c}));
  EXPECT_EQ(sink.accepted_records(), (Records{a, b, c}));
}

// flush_or_log swallows the flush error and writes it as one Error-level event with the "flush
// failed" prefix.
TEST_F(InputTest, FlushOrLogWritesTheFlushError) {
  in.batch().push(mouse_record(0x02));
  sink.accept_at_most(0);
  logging::CaptureSink capture;
  in.flush_or_log();
  const auto events = capture.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, logging::Level::Error);
  EXPECT_EQ(events[0].message, "[macro_engine] flush failed: SendInput failed to send any events");
}

// The batch holds at most kMaxPendingRecords and, past that, gives up earlier non-release records
// so that releases, which undo held state, survive. Here every fourth record is a key release,
// every fourth plus one a move and the rest presses, 2 × kBound in all, which leaves kBound / 2
// releases plus the newest of the others.
TEST(InputBatchBound, DropsOldestPressesAndKeepsEveryRelease) {
  constexpr std::size_t kBound = InputBatch::kMaxPendingRecords;
  InputBatch batch;
  logging::CaptureSink capture;
  // A long refusal: presses, moves and releases keep coming, twice the bound.
  Records releases;
  for (std::size_t i = 0; i < 2 * kBound; ++i) {
    const auto scan = static_cast<std::uint16_t>(i % 200 + 1);
    InputRecord r = i % 4 == 0   ? key_record(scan, kScan | kUp)
                    : i % 4 == 1 ? move_record(static_cast<std::int32_t>(i), 0)
                                 : key_record(static_cast<std::uint16_t>(i), kScan);
    if (i % 4 == 0) releases.push_back(r);
    batch.push(r);
  }
  EXPECT_EQ(batch.size(), kBound);
  Records kept_releases;
  for (const InputRecord& r : batch.records())
    if (InputBatch::is_release(r)) kept_releases.push_back(r);
  EXPECT_EQ(kept_releases, releases) << "every release kept, in order";
  // The presses that survive are the newest ones.
  EXPECT_EQ(batch.records().back(), key_record(static_cast<std::uint16_t>(2 * kBound - 1), kScan));
  // Dropping is logged once for the whole run rather than once per dropped record.
  EXPECT_EQ(capture.events().size(), 1u) << "one warning per stretch of dropping";
}

// With the batch full of releases nothing can be dropped, so a new press is discarded. A release
// already in the batch moves to the end instead of being copied, keeping the size at the bound,
// while a release not yet present is appended even past the bound.
TEST(InputBatchBound, WhenOnlyReleasesWaitNewPressesGoAndRepeatedReleasesFold) {
  constexpr std::size_t kBound = InputBatch::kMaxPendingRecords;
  InputBatch batch;
  for (std::size_t i = 0; i < kBound; ++i)
    batch.push(key_record(static_cast<std::uint16_t>(i + 1), kScan | kUp));
  batch.push(key_record(0x1E, kScan));
  EXPECT_EQ(batch.size(), kBound);
  EXPECT_EQ(batch.records().back(), key_record(static_cast<std::uint16_t>(kBound), kScan | kUp));
  // The same release again replaces its earlier copy, which is now redundant.
  batch.push(key_record(1, kScan | kUp));
  EXPECT_EQ(batch.size(), kBound);
  // Release 1 left the front, so the oldest entry is now release 2.
  EXPECT_EQ(batch.records().front(), key_record(2, kScan | kUp));
  EXPECT_EQ(batch.records().back(), key_record(1, kScan | kUp));
  // A release the batch has not seen is never dropped.
  batch.push(mouse_record(platform::kMouseEventLeftUp));
  EXPECT_EQ(batch.size(), kBound + 1);
  EXPECT_EQ(batch.records().back(), mouse_record(platform::kMouseEventLeftUp));
}

// release_held_inputs queues a key-up for each held key in list order, then a button-up for each
// held button, and zeroes the move remainders without flushing. Adding a key or button that is
// already held changes nothing, so Left is released once.
TEST_F(InputTest, ReleaseHeldInputsInListOrder) {
  struct Case {
    std::vector<KeyCode> hold;
    std::optional<KeyCode> let_go;  // removed before the release
    Records want;
  } cases[] = {
      {{KeyCode::of(Kind::Shift), KeyCode::character('a')},
       {},
       {key_record(0x2A, kScan | kUp), key_record(0x1E, kScan | kUp), mouse_record(0x04)}},
      // Removing moves the last entry into the freed place: [Shift, a, Ctrl] less Shift is [Ctrl, a].
      {{KeyCode::of(Kind::Shift), KeyCode::character('a'), KeyCode::of(Kind::Control)},
       KeyCode::of(Kind::Shift),
       {key_record(0x1D, kScan | kUp), key_record(0x1E, kScan | kUp), mouse_record(0x04)}},
  };
  for (const Case& c : cases) {
    InputInjector injector{sink, fallback};
    for (KeyCode k : c.hold) injector.held().add_key(k);
    injector.held().add_key(c.hold.front());  // no duplicates
    if (c.let_go) injector.held().remove_key(*c.let_go);
    injector.held().add_button(MouseButton::Left);
    injector.held().add_button(MouseButton::Left);
    // Leaves a half-pixel remainder on each axis, which the release must clear.
    injector.queue_relative_move(0.5, -0.5);
    injector.release_held_inputs();
    EXPECT_EQ(batch_of(injector), c.want);
    EXPECT_TRUE(injector.held().keys().empty());
    EXPECT_TRUE(injector.held().buttons().empty());
    EXPECT_EQ(injector.held().remainder_x, 0.0);
    EXPECT_EQ(injector.held().remainder_y, 0.0);
  }
  EXPECT_TRUE(sink.batches().empty()) << "releasing does not flush";
}

// With the sink refusing, Insert's release through the fallback fails and is logged, yet Shift's
// release is still queued. The first captured line is Insert's vk warning, the second the failure,
// whose text nests the fallback's own error.
TEST_F(InputTest, ReleaseOfAFallbackKeyFailingIsLoggedAndTheRestGoOn) {
  in.held().add_key(KeyCode::of(Kind::Insert));
  in.held().add_key(KeyCode::of(Kind::Shift));
  sink.accept_at_most(0);
  logging::CaptureSink capture;
  in.release_held_inputs();
  EXPECT_EQ(batch_of(in), (Records{key_record(0x2A, kScan | kUp)}));
  const auto messages = capture.messages("keltrin_lib::macro_engine");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "[macro_engine] key failed: fallback input: SendInput refused the event");
}

// click_mouse_button presses and flushes, runs the wait callback while the button is held, then
// releases and flushes whether or not the callback returned a command, and hands that result back
// unchanged. Both a plain wait and a "Stop" answer are tried.
TEST_F(InputTest, ClickHoldsTheButtonAcrossTheWaitAndLetsGoEitherWay) {
  for (std::optional<std::string> command :
       {std::optional<std::string>{}, std::optional<std::string>{"Stop"}}) {
    sink.clear();
    bool held_during_wait = false;
    Records sent_before_wait;
    auto outcome = in.click_mouse_button(MouseButton::Right, [&] {
      held_during_wait = in.held().buttons() == std::vector<MouseButton>{MouseButton::Right};
      sent_before_wait = sink.accepted_records();
      return command;
    });
    EXPECT_EQ(outcome, command);
    EXPECT_TRUE(held_during_wait);
    EXPECT_EQ(sent_before_wait, (Records{mouse_record(0x08)})) << "the press is flushed before the wait";
    EXPECT_EQ(sink.accepted_records(), (Records{mouse_record(0x08), mouse_record(0x10)}));
    EXPECT_TRUE(in.held().buttons().empty());
  }
}

}  // namespace
}  // namespace keltrin::macro_engine
