// Result<T>: the value of an operation that can fail, or the text of its failure.
//
// Failures are values throughout the core; no exception crosses a module boundary. This is a small
// expected-like type of our own rather than std::expected, because the fuzzing build uses clang 14,
// whose C++ library support has no <expected>. Its surface follows std::expected so the two read alike.
//
// Thread safety: a plain value type; no shared state.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace keltrin {

// The failure side of a Result, as std::unexpected is for std::expected.
template <class E>
struct Unexpected {
  E error;
};

// Builds the failure side of a Result<T> holding a text.
inline Unexpected<std::string> Err(std::string message) {
  return {std::move(message)};
}

template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  // clang-format 14 reads a requires clause as an expression and runs it into the declaration after
  // it, so these two keep the layout of later releases by hand.
  // clang-format off
  Result()
    requires std::is_default_constructible_v<T>
      : state_(std::in_place_index<0>) {}
  template <class U = T>
    requires std::is_constructible_v<T, U&&> && (!std::is_same_v<std::remove_cvref_t<U>, Result>)
  Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  // clang-format on
  template <class G>
  Result(Unexpected<G> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // Reading the value of a failed Result is a broken invariant: it ends the program.
  T& value() & { return checked_value(); }
  const T& value() const& { return const_cast<Result*>(this)->checked_value(); }
  T&& value() && { return std::move(checked_value()); }
  T& operator*() & { return checked_value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(checked_value()); }
  T* operator->() { return &checked_value(); }
  const T* operator->() const { return &value(); }

  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(fallback));
  }

  E& error() & { return checked_error(); }
  const E& error() const& { return const_cast<Result*>(this)->checked_error(); }
  E&& error() && { return std::move(checked_error()); }

 private:
  T& checked_value() {
    if (!has_value()) std::abort();
    return std::get<0>(state_);
  }
  E& checked_error() {
    if (has_value()) std::abort();
    return std::get<1>(state_);
  }

  std::variant<T, E> state_;
};

// Result<void>: success carries nothing.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <class G>
  Result(Unexpected<G> failure) : error_(std::move(failure.error)) {}

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }
  void value() const {
    if (!has_value()) std::abort();
  }
  const E& error() const& {
    if (has_value()) std::abort();
    return *error_;
  }
  E&& error() && {
    if (has_value()) std::abort();
    return std::move(*error_);
  }

 private:
  std::optional<E> error_;
};

namespace detail {

// The failure of `result`, moved out of it, as the failure side of any Result with its error type.
template <class R>
Unexpected<typename R::error_type> failure_of(R& result) {
  return {std::move(result).error()};
}

}  // namespace detail

}  // namespace keltrin

// Passing a failure on, in a function that returns a Result with the same error type:
//
//   KELTRIN_TRY(transaction->commit());               // returns its failure, else goes on
//   KELTRIN_TRY_ASSIGN(auto row, statement.step());   // the same, else moves its value into `row`
//
// The failure is moved, never copied, and so is the value (a Result held in a variable is copied
// first unless it is handed over as std::move(result)). The target of KELTRIN_TRY_ASSIGN is a
// declaration (`auto name`, `const std::string name`, or `auto&& name`, which refers to the value
// where it is held instead of moving it) or a variable or member to assign to. Unlike KELTRIN_TRY it
// is more than one statement: the Result is held in a variable of the enclosing scope, named after
// the line, so it cannot be the whole body of an if or a loop, nor share its line with another one.
#define KELTRIN_TRY(...)                                              \
  do {                                                                \
    if (auto keltrin_try_result = (__VA_ARGS__); !keltrin_try_result) \
      return ::keltrin::detail::failure_of(keltrin_try_result);       \
  } while (false)

#define KELTRIN_TRY_ASSIGN(target, ...) \
  KELTRIN_TRY_ASSIGN_HELD(KELTRIN_TRY_HELD(__LINE__), target, __VA_ARGS__)

#define KELTRIN_TRY_HELD(line) KELTRIN_TRY_HELD_NAMED(line)
#define KELTRIN_TRY_HELD_NAMED(line) keltrin_try_held_##line
#define KELTRIN_TRY_ASSIGN_HELD(held, target, ...)       \
  auto held = (__VA_ARGS__);                             \
  if (!held) return ::keltrin::detail::failure_of(held); \
  target = std::move(held).value()
