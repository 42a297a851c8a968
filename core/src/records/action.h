// Actions: the 13 kinds of macro step and the three records that carry them.
//
// `ActionInner` is a stored action's content (kind and payload; the actions table keeps it as JSON
// text), `Action` a stored action with its client-made `_id`, `MacroAction` the form the engine plays.
// All three share the kinds, their order (the variant index is the kind's value) and their JSON:
// {"type":"<kind>","data":<payload>}, SkipPoint without "data", an Action with "_id" first.
//
// Two decoding paths accept the same input: parse_* reads JSON text (database columns) and reports
// refusals with " at line L column C"; decode_* reads an already-parsed json::Value (command arguments)
// and reports them without a position. Encoders write compact JSON and cannot fail.
//
// Thread safety: plain value types and pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "json/value.h"
#include "util/result.h"

namespace keltrin::records {

// Milliseconds to wait.
struct Delay {
  std::uint64_t ms = 0;
  bool operator==(const Delay&) const = default;
};
// Key kinds: the key name (grammar of the key-name module; not checked here).
struct KeyDown {
  std::string key;
  bool operator==(const KeyDown&) const = default;
};
struct KeyUp {
  std::string key;
  bool operator==(const KeyUp&) const = default;
};
struct KeyPress {
  std::string key;
  bool operator==(const KeyPress&) const = default;
};
// Move payloads: an offset (relative) or a position (absolute), reached over `duration` milliseconds.
struct MouseMoveRelative {
  double x = 0;
  double y = 0;
  std::uint64_t duration = 0;
  bool operator==(const MouseMoveRelative&) const = default;
};
struct MouseMoveAbsolute {
  double x = 0;
  double y = 0;
  std::uint64_t duration = 0;
  bool operator==(const MouseMoveAbsolute&) const = default;
};
// Button kinds: the mouse-button name.
struct MouseClick {
  std::string button;
  bool operator==(const MouseClick&) const = default;
};
struct MouseDoubleClick {
  std::string button;
  bool operator==(const MouseDoubleClick&) const = default;
};
struct MouseHold {
  std::string button;
  bool operator==(const MouseHold&) const = default;
};
struct MouseRelease {
  std::string button;
  bool operator==(const MouseRelease&) const = default;
};
// "Up", "Down", "Left" or "Right" as the UI writes them; interpreted at playback.
struct MouseScroll {
  std::string direction;
  bool operator==(const MouseScroll&) const = default;
};
struct Comment {
  std::string text;
  bool operator==(const Comment&) const = default;
};
// A marker the executor uses when it repeats the list.
struct SkipPoint {
  bool operator==(const SkipPoint&) const = default;
};

// One of the 13 kinds with its payload; index() is the kind's value.
using ActionPayload =
    std::variant<Delay, KeyDown, KeyUp, KeyPress, MouseMoveRelative, MouseMoveAbsolute, MouseClick,
                 MouseDoubleClick, MouseHold, MouseRelease, MouseScroll, Comment, SkipPoint>;

enum class ActionKind : std::uint8_t {
  Delay,
  KeyDown,
  KeyUp,
  KeyPress,
  MouseMoveRelative,
  MouseMoveAbsolute,
  MouseClick,
  MouseDoubleClick,
  MouseHold,
  MouseRelease,
  MouseScroll,
  Comment,
  SkipPoint,
};

// The kinds are listed twice, as the payload's alternatives and as the enum, in the same order; a
// kind added to one list and not the other, or out of order, does not build. Every switch over
// ActionKind names each kind without a default (the build turns a missing case into an error), so a
// new kind does not build until each of them handles it.
inline constexpr std::size_t kActionKindCount = static_cast<std::size_t>(ActionKind::SkipPoint) + 1;
static_assert(std::variant_size_v<ActionPayload> == kActionKindCount);
template <ActionKind kind, class Payload>
inline constexpr bool kKindHolds =
    std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(kind), ActionPayload>, Payload>;
static_assert(kKindHolds<ActionKind::Delay, Delay> && kKindHolds<ActionKind::KeyDown, KeyDown> &&
              kKindHolds<ActionKind::KeyUp, KeyUp> && kKindHolds<ActionKind::KeyPress, KeyPress> &&
              kKindHolds<ActionKind::MouseMoveRelative, MouseMoveRelative> &&
              kKindHolds<ActionKind::MouseMoveAbsolute, MouseMoveAbsolute> &&
              kKindHolds<ActionKind::MouseClick, MouseClick> &&
              kKindHolds<ActionKind::MouseDoubleClick, MouseDoubleClick> &&
              kKindHolds<ActionKind::MouseHold, MouseHold> &&
              kKindHolds<ActionKind::MouseRelease, MouseRelease> &&
              kKindHolds<ActionKind::MouseScroll, MouseScroll> && kKindHolds<ActionKind::Comment, Comment> &&
              kKindHolds<ActionKind::SkipPoint, SkipPoint>);

struct ActionInner {
  ActionPayload payload;
  ActionKind kind() const { return static_cast<ActionKind>(payload.index()); }
  bool operator==(const ActionInner&) const = default;
};

struct Action {
  std::string _id;
  ActionInner inner;
  bool operator==(const Action&) const = default;
};

struct MacroAction {
  ActionPayload payload;
  ActionKind kind() const { return static_cast<ActionKind>(payload.index()); }
  bool operator==(const MacroAction&) const = default;
};

// Stand-alone move payloads of an older storage form of the actions table; read only, never written.
struct MouseMoveRelativeData {
  double x = 0;
  double y = 0;
  std::uint64_t duration = 0;
  bool operator==(const MouseMoveRelativeData&) const = default;
};
struct MouseMoveAbsoluteData {
  double x = 0;
  double y = 0;
  std::uint64_t duration = 0;
  bool operator==(const MouseMoveAbsoluteData&) const = default;
};

// The kind's name as JSON writes it ("Delay", ..., "SkipPoint").
std::string_view action_kind_name(ActionKind kind);
// Exact, case-sensitive lookup of a kind name; others fail with the unknown-variant message.
Result<ActionKind> match_action_kind(std::string_view name);

Result<ActionInner> parse_action_inner(std::string_view text);
Result<ActionInner> decode_action_inner(const json::Value& value);
Result<MacroAction> parse_macro_action(std::string_view text);
Result<MacroAction> decode_macro_action(const json::Value& value);
Result<Action> decode_action(const json::Value& value);
// The `actions` member of a Script: an array of Action objects, kept in array order.
Result<std::vector<Action>> decode_script_actions(const json::Value& value);
Result<MouseMoveRelativeData> parse_mouse_move_relative_data(std::string_view text);
Result<MouseMoveAbsoluteData> parse_mouse_move_absolute_data(std::string_view text);

std::string encode_action_inner(const ActionInner& action);
std::string encode_action(const Action& action);
std::string encode_macro_action(const MacroAction& action);

}  // namespace keltrin::records
