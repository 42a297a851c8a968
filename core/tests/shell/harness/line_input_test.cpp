// The harness's own pieces, in this process: reading input lines under the size limit, and the
// input log's place in the simulated desktop's capped record of batches.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "json/reader.h"
#include "shell/harness/harness.h"

#ifndef _WIN32
#include "platform/standin/input_sink.h"
#endif

namespace keltrin::shell::harness {
namespace {

using Read = std::pair<LineRead, std::string>;

// Collects every read_line result along with the string it left behind, stopping after kEnd. Every
// expected list therefore ends with a kEnd entry.
std::vector<Read> read_all(const std::string& input, std::size_t limit) {
  std::istringstream in(input);
  std::vector<Read> reads;
  std::string line;
  for (;;) {
    const LineRead read = read_line(in, line, limit);
    reads.emplace_back(read, line);
    if (read == LineRead::kEnd) return reads;
  }
}

TEST(HarnessInput, LinesAreReadWholeUpToTheLimitAndLongerOnesOver) {
  constexpr auto kLine = LineRead::kLine;
  constexpr auto kTooLong = LineRead::kTooLong;
  constexpr auto kEnd = LineRead::kEnd;
  struct Case {
    std::string input;
    std::size_t limit;
    std::vector<Read> reads;
  };
  const std::string chunk(16 * 1024, 'c');  // the size the reader reads in
  // A line exactly at the limit (10) is accepted, and carriage returns are kept. An 11-character
  // line gives kTooLong with an empty string, and its rest is skipped up to the newline, so "x"
  // comes next. Near chunk size, the first line plus its newline fills one read exactly and later
  // lines cross reads. The final input is one byte over its limit across two reads.
  const Case cases[] = {
      {"", 10, {{kEnd, ""}}},
      {"a\nb", 10, {{kLine, "a"}, {kLine, "b"}, {kEnd, ""}}},
      {"\n\n", 10, {{kLine, ""}, {kLine, ""}, {kEnd, ""}}},
      {"a\r\n", 10, {{kLine, "a\r"}, {kEnd, ""}}},
      {"0123456789\n", 10, {{kLine, "0123456789"}, {kEnd, ""}}},
      {"01234567890\nx\n", 10, {{kTooLong, ""}, {kLine, "x"}, {kEnd, ""}}},
      {"01234567890", 10, {{kTooLong, ""}, {kEnd, ""}}},
      {chunk.substr(1) + "\n" + chunk + "\n" + chunk + "d\n" + chunk + chunk + chunk,
       1 << 20,
       {{kLine, chunk.substr(1)},
        {kLine, chunk},
        {kLine, chunk + "d"},
        {kLine, chunk + chunk + chunk},
        {kEnd, ""}}},
      {chunk + chunk + "\nend", 2 * chunk.size() - 1, {{kTooLong, ""}, {kLine, "end"}, {kEnd, ""}}},
  };
  for (const Case& c : cases) {
    const auto reads = read_all(c.input, c.limit);
    // ASSERT stops on a length mismatch, so the indexing below stays in range. The first 20 input
    // characters label any failure.
    ASSERT_EQ(reads.size(), c.reads.size()) << c.input.substr(0, 20);
    for (std::size_t i = 0; i < reads.size(); ++i) {
      EXPECT_EQ(reads[i].first, c.reads[i].first) << c.input.substr(0, 20) << " read " << i;
      // Compared with ==, so a mismatch between the multi-kilobyte lines is reported without
      // printing them.
      EXPECT_TRUE(reads[i].second == c.reads[i].second) << c.input.substr(0, 20) << " read " << i;
    }
  }
}

#ifndef _WIN32
// The desktop keeps only its latest batches; the log must go on reporting each new one once after the
// oldest were dropped.
TEST(HarnessInput, InputLogGoesOnPastTheDesktopsCappedHistory) {
  auto& desktop = platform::standin::desktop_input();
  // Each batch is one mouse move whose dx is its index, which lets the log be checked by dx alone.
  auto move = [&desktop](int dx) {
    const platform::InputRecord record[] = {
        platform::InputRecord::mouse(dx, 0, 0, platform::kMouseEventMove)};
    desktop.send_input(record);
  };
  auto logged_dx = [] {
    auto log = take_input_log();
    EXPECT_TRUE(log) << log.error();
    // A failed take is parsed as an empty array, so the lambda still returns an empty list.
    auto parsed = json::parse_value(log ? *log : "[]");
    EXPECT_TRUE(parsed) << *log;
    std::vector<std::int64_t> dx;
    for (const auto& record : parsed->as_array()) {
      const auto& value = record.as_object().at("dx");
      // Non-negative dx may parse as the unsigned kind, so both kinds are widened to int64.
      dx.push_back(value.kind() == json::Kind::Unsigned ? static_cast<std::int64_t>(value.as_unsigned())
                                                        : value.as_signed());
    }
    return dx;
  };
  (void)logged_dx();
  for (int i = 0; i < 5000; ++i) move(i);
  const auto first = logged_dx();
  ASSERT_FALSE(first.empty());
  // Only the last batch is checked, because the earliest of the 5000 may already have been
  // dropped.
  EXPECT_EQ(first.back(), 4999);
  move(-7);
  EXPECT_EQ(logged_dx(), std::vector<std::int64_t>{-7});
  // A second take right after finds nothing, so a batch is never reported twice.
  EXPECT_TRUE(logged_dx().empty());
}
#endif

}  // namespace
}  // namespace keltrin::shell::harness
