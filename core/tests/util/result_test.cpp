/*
 * Checks that KELTRIN_TRY and KELTRIN_TRY_ASSIGN return at the first failing step and bind
 * successful values, with Traced counting copies and moves. Helpers record in reached how far they
 * got, and tests compare that, the error text and the counts.
 */
#include "util/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace keltrin {
namespace {

// Counts the copies and moves made on the way from where it was made; a copy is a new count.
struct Traced {
  std::string text;
  int copies = 0;
  int moves = 0;

  explicit Traced(std::string t) : text(std::move(t)) {}
  // Counts are inherited from the source and bumped, so they total the whole chain: made, moved
  // into a Result, then moved again gives moves 2, copies 0.
  Traced(const Traced& other) : text(other.text), copies(other.copies + 1), moves(other.moves) {}
  Traced(Traced&& other) noexcept
      : text(std::move(other.text)), copies(other.copies), moves(other.moves + 1) {}
  Traced& operator=(const Traced& other) {
    text = other.text;
    copies = other.copies + 1;
    moves = other.moves;
    return *this;
  }
  Traced& operator=(Traced&& other) noexcept {
    text = std::move(other.text);
    copies = other.copies;
    moves = other.moves + 1;
    return *this;
  }
};

Result<void, Traced> step(const std::optional<std::string>& failure) {
  // Unexpected marks the error; return {} makes the void success.
  if (failure) return Unexpected<Traced>{Traced(*failure)};
  return {};
}

Result<Traced, Traced> value_or_failure(const std::string& value, const std::optional<std::string>& failure) {
  if (failure) return Unexpected<Traced>{Traced(*failure)};
  return Traced(value);
}

// Two steps, each passed on with KELTRIN_TRY; `reached` counts the steps that succeeded.
Result<int, Traced> two_steps(const std::optional<std::string>& first,
                              const std::optional<std::string>& second, int& reached) {
  // On failure the macro returns the step's error at once, so reached keeps the last step that
  // passed.
  KELTRIN_TRY(step(first));
  reached = 1;
  KELTRIN_TRY(step(second));
  reached = 2;
  return 7;
}

TEST(KeltrinTry, PassesTheFirstFailureOnUnchangedAndUncopied) {
  struct Case {
    std::optional<std::string> first, second;
    std::optional<std::string> failure;
    int reached;
  };
  // Each row: first, second, expected error, expected reached; in the last row both fail, yet the
  // first error wins and reached stays 0 since the second step never runs.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt, 2},
      {"first failed", std::nullopt, "first failed", 0},
      {std::nullopt, "second failed", "second failed", 1},
      {"first failed", "second failed", "first failed", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure.value_or("no failure"));
    int reached = 0;
    auto result = two_steps(c.first, c.second, reached);
    EXPECT_EQ(reached, c.reached);
    ASSERT_EQ(result.has_value(), !c.failure);
    if (result) {
      EXPECT_EQ(*result, 7);
    } else {
      EXPECT_EQ(result.error().text, *c.failure);
      // Zero copies shows the error was moved, never copied, on its way out.
      EXPECT_EQ(result.error().copies, 0);
    }
  }
}

// The two values, each read with KELTRIN_TRY_ASSIGN: one into a declaration, one into a variable.
Result<std::vector<Traced>, Traced> two_values(const std::optional<std::string>& first_failure,
                                               const std::optional<std::string>& second_failure,
                                               int& reached) {
  KELTRIN_TRY_ASSIGN(Traced first, value_or_failure("a", first_failure));
  reached = 1;
  Traced second("unset");
  // The assignment form writes into an existing variable instead of declaring one.
  KELTRIN_TRY_ASSIGN(second, value_or_failure("b", second_failure));
  reached = 2;
  std::vector<Traced> values;
  // Reserving stops push_back from reallocating, so only the two pushes move the values.
  values.reserve(2);
  values.push_back(std::move(first));
  values.push_back(std::move(second));
  return values;
}

TEST(KeltrinTryAssign, BindsEachValueWithoutCopyingIt) {
  int reached = 0;
  auto values = two_values(std::nullopt, std::nullopt, reached);
  ASSERT_TRUE(values);
  EXPECT_EQ(reached, 2);
  ASSERT_EQ(values->size(), 2u);
  EXPECT_EQ((*values)[0].text, "a");
  EXPECT_EQ((*values)[1].text, "b");
  EXPECT_EQ((*values)[0].copies + (*values)[1].copies, 0);
}

TEST(KeltrinTryAssign, PassesTheFailureOnUncopiedAndStopsThere) {
  for (const bool first_fails : {true, false}) {
    SCOPED_TRACE(first_fails ? "first fails" : "second fails");
    int reached = 0;
    auto values =
        two_values(first_fails ? std::optional<std::string>("no a") : std::nullopt, "no b", reached);
    ASSERT_FALSE(values);
    EXPECT_EQ(values.error().text, first_fails ? "no a" : "no b");
    EXPECT_EQ(values.error().copies, 0);
    EXPECT_EQ(reached, first_fails ? 0 : 1);
  }
}

// How many moves the value has had once its Result is in place, and once each form has bound it.
Result<std::vector<int>, Traced> moves_seen() {
  // Baseline: the moves the value already has inside a fresh Result, read through operator->
  // without moving it.
  const int held = value_or_failure("v", std::nullopt)->moves;
  KELTRIN_TRY_ASSIGN(Traced moved, value_or_failure("v", std::nullopt));
  // The test expects auto&& to add no move, binding to the value in place.
  KELTRIN_TRY_ASSIGN(auto&& referred, value_or_failure("v", std::nullopt));
  return std::vector<int>{held, moved.moves, referred.moves};
}

TEST(KeltrinTryAssign, ADeclarationMovesTheValueOnceAndAReferenceNotAtAll) {
  auto seen = moves_seen();
  ASSERT_TRUE(seen);
  const int held = (*seen)[0];
  EXPECT_EQ((*seen)[1], held + 1);
  EXPECT_EQ((*seen)[2], held);
}

// A value that cannot be copied at all is moved out to its target.
Result<int> read_owned(bool give) {
  auto make = [give]() -> Result<std::unique_ptr<int>> {
    if (!give) return Err("nothing to give");
    return std::make_unique<int>(41);
  };
  // unique_ptr cannot be copied, so this compiles only if the macro moves the value out.
  KELTRIN_TRY_ASSIGN(std::unique_ptr<int> owned, make());
  return *owned + 1;
}

TEST(KeltrinTryAssign, TakesAMoveOnlyValue) {
  // 41 plus 1 on success; value_or(0) would give 0 on failure.
  EXPECT_EQ(read_owned(true).value_or(0), 42);
  auto refused = read_owned(false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "nothing to give");
}

}  // namespace
}  // namespace keltrin
