// Large texts keep their contents whole across every move into new room, and their room grows
// geometrically, so that a long run of appends stays linear.
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace keltrin::platform {
namespace {

// Distinct bytes, so that a piece lost, doubled or shifted shows.
std::string pattern(std::size_t size, char salt) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + (i * 7 + salt) % 26);
  return out;
}

TEST(LargeText, AppendsKeepEveryByteAcrossEachMove) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  struct Case {
    const char* name;
    std::vector<std::size_t> pieces;
  };
  const Case cases[] = {
      {"small texts only", {1, 0, 100, 4096}},
      {"one piece past the threshold", {10, kLargeText + 1, 3}},
      {"growing across the threshold", {3 * kMiB, 2 * kMiB, 1, kMiB}},
      {"a piece of twice the threshold", {5, 2 * kLargeText, 1}},
  };
  for (const Case& c : cases) {
    std::string text;
    std::string expected;
    char salt = 0;
    for (std::size_t size : c.pieces) {
      const std::string piece = pattern(size, salt++);
      append_large(text, piece);
      expected += piece;
    }
    EXPECT_TRUE(text == expected) << c.name;
  }
}

TEST(LargeText, RoomAtLeastDoublesAndALargeTextGetsTheLeastRoom) {
  std::string small = "abc";
  reserve_large(small, 100);
  EXPECT_EQ(small, "abc");
  EXPECT_GE(small.capacity(), 100u);

  std::string large = pattern(kLargeText, 1);
  const std::string before = large;
  const std::size_t room = large.capacity();
  reserve_large(large, room + 1);
  EXPECT_TRUE(large == before);
  EXPECT_GE(large.capacity(), std::max(2 * room, kLargeRoom));
  const std::size_t grown = large.capacity();
  reserve_large(large, grown + 1);
  EXPECT_GE(large.capacity(), 2 * grown);
  EXPECT_TRUE(large == before);
}

}  // namespace
}  // namespace keltrin::platform
