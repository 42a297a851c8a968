#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/fallback_input.h"
#include "platform/standin/input_sink.h"

namespace keltrin::platform::standin {
namespace {

using std::chrono::nanoseconds;
using Records = std::vector<InputRecord>;

const InputRecord kKeyDown = InputRecord::keyboard(0, 0x1E, kKeyEventScanCode);
const InputRecord kKeyUp = InputRecord::keyboard(0, 0x1E, kKeyEventScanCode | kKeyEventKeyUp);
const InputRecord kMove = InputRecord::mouse(3, -4, 0, kMouseEventMove);
const InputRecord kWheel = InputRecord::mouse(0, 0, 360, kMouseEventWheel);
const InputRecord kRightDown = InputRecord::mouse(0, 0, 0, kMouseEventRightDown);

TEST(StandinLayout, ScanCodesOfTheUsLayout) {
  struct Case {
    std::uint32_t vk, scan;
  } cases[] = {
      {13, 0x1C},  {32, 0x39},   {9, 0x0F},    {27, 0x01},   {8, 0x0E},    {16, 0x2A},  {17, 0x1D},
      {18, 0x38},  {91, 0x5B},   {20, 0x3A},   {46, 0x53},   {45, 0x52},   {36, 0x47},  {35, 0x4F},
      {33, 0x49},  {34, 0x51},   {38, 0x48},   {40, 0x50},   {37, 0x4B},   {39, 0x4D},  {112, 0x3B},
      {121, 0x44}, {122, 0x57},  {123, 0x58},  {124, 0x64},  {134, 0x6E},  {135, 0x76}, {96, 0x52},
      {97, 0x4F},  {101, 0x4C},  {105, 0x49},  {106, 0x37},  {107, 0x4E},  {109, 0x4A}, {110, 0x53},
      {111, 0x35}, {'A', 0x1E},  {'M', 0x32},  {'Q', 0x10},  {'Z', 0x2C},  {'0', 0x0B}, {'1', 0x02},
      {'9', 0x0A}, {0xBA, 0x27}, {0xBF, 0x35}, {0xC0, 0x29}, {0xDE, 0x28}, {0, 0},      {0x2C, 0},
      {0x90, 0},   {136, 0},     {255, 0},
  };
  StandinInputSink sink;
  for (const Case& c : cases) EXPECT_EQ(sink.map_virtual_key(c.vk), c.scan) << "vk " << c.vk;
}

TEST(StandinLayout, VirtualKeysOfCharacters) {
  struct Case {
    char c;
    std::int16_t result;
  } cases[] = {
      {'a', 0x41},  {'A', 0x141}, {'z', 0x5A},    {'0', 0x30},  {'9', 0x39},  {'!', 0x131}, {')', 0x130},
      {'@', 0x132}, {';', 0xBA},  {':', 0x1BA},   {'+', 0x1BB}, {'/', 0xBF},  {'?', 0x1BF}, {'~', 0x1C0},
      {'"', 0x1DE}, {' ', 0x20},  {'\x1B', 0x1B}, {'\x01', -1}, {'\x7F', -1}, {'\0', -1},
  };
  StandinInputSink sink;
  for (const Case& c : cases) EXPECT_EQ(sink.vk_key_scan(c.c), c.result) << static_cast<int>(c.c);
}

TEST(StandinInputSink, OverridesReplaceTableEntries) {
  StandinInputSink sink;
  sink.override_scan_code(65, 0);
  sink.override_vk_key_scan('a', -1);
  EXPECT_EQ(sink.map_virtual_key(65), 0u);
  EXPECT_EQ(sink.map_virtual_key(66), 0x30u);
  EXPECT_EQ(sink.vk_key_scan('a'), -1);
  EXPECT_EQ(sink.vk_key_scan('b'), 0x42);
}

TEST(StandinInputSink, RecordsEveryBatchWithItsTimeAndWhatItTook) {
  nanoseconds now{1000};
  StandinInputSink sink([&] { return now; });
  const Records abc{kKeyDown, kMove, kKeyUp};

  struct Step {
    std::optional<std::uint32_t> standing;  // accept_at_most before the call
    std::vector<std::uint32_t> queued;      // push_result before the call
    std::uint32_t want;
  } steps[] = {
      {std::nullopt, {}, 3}, {0u, {}, 0},  // refuses everything
      {1u, {}, 1},                         // takes part
      {0u, {2, 3}, 2},                     // queued results go first, one per call...
      {0u, {}, 3},                         // ...the second of them
      {0u, {}, 0},                         // then the standing limit again
      {std::nullopt, {}, 3},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    sink.accept_at_most(steps[i].standing);
    for (std::uint32_t r : steps[i].queued) sink.push_result(r);
    now = nanoseconds{1000 + static_cast<std::int64_t>(i)};
    EXPECT_EQ(sink.send_input(abc), steps[i].want) << "step " << i;
  }
  const auto batches = sink.batches();
  ASSERT_EQ(batches.size(), std::size(steps));
  for (std::size_t i = 0; i < batches.size(); ++i) {
    EXPECT_EQ(batches[i].time, nanoseconds{1000 + static_cast<std::int64_t>(i)});
    EXPECT_EQ(batches[i].records, abc);
    EXPECT_EQ(batches[i].accepted, steps[i].want);
  }
  EXPECT_EQ(sink.send_input({}), 0u);
  EXPECT_EQ(sink.batches().size(), std::size(steps)) << "an empty call is no batch";
}

TEST(StandinInputSink, FeedbackGetsTheKeysAndButtonsItTookInOrder) {
  StandinInputSink sink;
  Records fed;
  sink.set_feedback([&](const InputRecord& r) { fed.push_back(r); });
  const Records batch{kKeyDown, kMove, kWheel, kRightDown, kKeyUp};
  sink.push_result(4);
  EXPECT_EQ(sink.send_input(batch), 4u);
  EXPECT_EQ(fed, (Records{kKeyDown, kRightDown}))
      << "moves and wheels are no hook events; the rest was not taken";
  EXPECT_EQ(sink.send_input(std::span(batch).subspan(4)), 1u);
  EXPECT_EQ(fed, (Records{kKeyDown, kRightDown, kKeyUp}));
  EXPECT_EQ(sink.accepted_records(), (Records{kKeyDown, kMove, kWheel, kRightDown, kKeyUp}));
}

// A reader's place is a sequence number, which the capped history does not move: after the history
// has dropped batches, asking from the number it was given yields exactly the batches since.
TEST(StandinInputSink, BatchesSinceASequenceNumberSurviveTheCap) {
  StandinInputSink sink;
  sink.set_history_limit(3);
  auto since = sink.batches_since(0);
  EXPECT_TRUE(since.batches.empty());
  EXPECT_EQ(since.next, 0u);
  for (int i = 0; i < 5; ++i) sink.send_input(Records{InputRecord::mouse(i, 0, 0, kMouseEventMove)});
  since = sink.batches_since(since.next);
  ASSERT_EQ(since.batches.size(), 3u) << "the two oldest were dropped before anyone asked";
  EXPECT_EQ(since.batches[0].sequence, 2u);
  EXPECT_EQ(since.batches[0].records[0].dx, 2);
  EXPECT_EQ(since.next, 5u);
  sink.send_input(Records{InputRecord::mouse(5, 0, 0, kMouseEventMove)});
  since = sink.batches_since(since.next);
  ASSERT_EQ(since.batches.size(), 1u);
  EXPECT_EQ(since.batches[0].records[0].dx, 5);
  EXPECT_TRUE(sink.batches_since(since.next).batches.empty());
}

TEST(StandinInputSink, HistoryLimitKeepsTheLatestBatches) {
  StandinInputSink sink;
  for (int i = 0; i < 5; ++i) sink.send_input(Records{InputRecord::mouse(i, 0, 0, kMouseEventMove)});
  sink.set_history_limit(2);
  ASSERT_EQ(sink.batches().size(), 2u);
  EXPECT_EQ(sink.batches()[0].records[0].dx, 3);
  sink.send_input(Records{kKeyDown});
  EXPECT_EQ(sink.batches().size(), 2u);
  EXPECT_EQ(sink.batches()[1].records[0], kKeyDown);
}

TEST(SendInputFallback, RecordsItSendsOneAtATime) {
  StandinInputSink sink;
  SendInputFallback fallback(sink, [] { return ScreenSize{1920, 1080}; });
  EXPECT_EQ(fallback.name(), "fallback input");
  ASSERT_TRUE(fallback.send_virtual_key(45, true, KeyDirection::Press));
  ASSERT_TRUE(fallback.send_virtual_key(0x90, false, KeyDirection::Release));
  ASSERT_TRUE(fallback.send_unicode(u'\u00E9', KeyDirection::Press));
  ASSERT_TRUE(fallback.move_absolute(1919, 0));
  ASSERT_TRUE(fallback.scroll(WheelAxis::Horizontal, -3));
  ASSERT_TRUE(fallback.scroll(WheelAxis::Vertical, 1));
  const Records want{
      InputRecord::keyboard(45, 0x52, kKeyEventExtendedKey),
      InputRecord::keyboard(0x90, 0, kKeyEventKeyUp),
      InputRecord::keyboard(0, 0xE9, kKeyEventUnicode),
      InputRecord::mouse(65535, 0, 0, kMouseEventMove | kMouseEventAbsolute),
      InputRecord::mouse(0, 0, -360, kMouseEventHWheel),
      InputRecord::mouse(0, 0, 120, kMouseEventWheel),
  };
  EXPECT_EQ(sink.accepted_records(), want);
  EXPECT_EQ(sink.batches().size(), want.size());

  sink.accept_at_most(0);
  Result<void> refused = fallback.scroll(WheelAxis::Vertical, 3);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "fallback input: SendInput refused the event");
}

TEST(SendInputFallback, AbsoluteScale) {
  struct Case {
    std::int32_t pixel, extent, want;
  } cases[] = {
      {0, 1920, 0},     {1919, 1920, 65535},         {960, 1920, 32785},
      {-5, 1080, -304}, {100, 1920, 3415},           {3839, 1920, 131104},
      {5, 0, 327675},   {2147483647, 2, 2147483647}, {-2147483647 - 1, 2, -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(SendInputFallback::to_absolute(c.pixel, c.extent), c.want) << c.pixel;
}

}  // namespace
}  // namespace keltrin::platform::standin
