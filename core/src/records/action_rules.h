// Internal to the records module: the action readers and writers, shared by every record that holds
// actions (MacroScript, Script). `record` is the record's name in refusals: "ActionInner" for stored
// actions, "Action" for the engine's.
//
// Thread safety: pure functions.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "records/action.h"
#include "records/decoding.h"

namespace keltrin::records::detail {

inline constexpr std::array<std::string_view, kActionKindCount> kActionKindNames = {
    "Delay",      "KeyDown",          "KeyUp",     "KeyPress",     "MouseMoveRelative", "MouseMoveAbsolute",
    "MouseClick", "MouseDoubleClick", "MouseHold", "MouseRelease", "MouseScroll",       "Comment",
    "SkipPoint"};
// An array initialised with fewer names than kinds fills the rest with empty ones: refuse that.
static_assert(std::ranges::none_of(kActionKindNames, &std::string_view::empty));

struct MovePayload {
  double x = 0;
  double y = 0;
  std::uint64_t duration = 0;
};

// The members of a move payload, in any order, others ignored; missing ones reported as x, y, duration.
template <class Map>
MovePayload read_move_members(Map& map) {
  std::optional<double> x, y;
  std::optional<std::uint64_t> duration;
  while (auto key = map.next_key()) {
    if (*key == "x") {
      member(map, x, "x", read_f64);
    } else if (*key == "y") {
      member(map, y, "y", read_f64);
    } else if (*key == "duration") {
      member(map, duration, "duration", read_u64);
    } else {
      map.skip();
    }
  }
  MovePayload move;
  move.x = required(x, "x");
  move.y = required(y, "y");
  move.duration = required(duration, "duration");
  return move;
}

template <class In>
ActionPayload read_payload(In in, ActionKind kind, std::string_view record) {
  auto variant_name = [&] {
    return std::string(record) + "::" + std::string(kActionKindNames[std::size_t(kind)]);
  };
  auto move = [&] {
    auto expected = [&] { return "struct variant " + variant_name(); };
    // Inside an action the move payload has no array form.
    return in.record(
        expected, [](auto& map) { return read_move_members(map); },
        [&](auto&) -> MovePayload { fail(json::invalid_type("sequence", expected())); });
  };
  switch (kind) {
    case ActionKind::Delay:
      return Delay{read_u64(in)};
    case ActionKind::KeyDown:
      return KeyDown{in.string()};
    case ActionKind::KeyUp:
      return KeyUp{in.string()};
    case ActionKind::KeyPress:
      return KeyPress{in.string()};
    case ActionKind::MouseMoveRelative: {
      MovePayload m = move();
      return MouseMoveRelative{m.x, m.y, m.duration};
    }
    case ActionKind::MouseMoveAbsolute: {
      MovePayload m = move();
      return MouseMoveAbsolute{m.x, m.y, m.duration};
    }
    case ActionKind::MouseClick:
      return MouseClick{in.string()};
    case ActionKind::MouseDoubleClick:
      return MouseDoubleClick{in.string()};
    case ActionKind::MouseHold:
      return MouseHold{in.string()};
    case ActionKind::MouseRelease:
      return MouseRelease{in.string()};
    case ActionKind::MouseScroll:
      return MouseScroll{in.string()};
    case ActionKind::Comment:
      return Comment{in.string()};
    case ActionKind::SkipPoint:
      break;
  }
  if (!in.null()) {
    std::string expected = "unit variant " + variant_name();
    in.record(
        expected, [&](auto&) -> int { fail(json::invalid_type("map", expected)); },
        [&](auto&) -> int { fail(json::invalid_type("sequence", expected)); });
  }
  return SkipPoint{};
}

inline constexpr auto read_kind = [](auto in) {
  return static_cast<ActionKind>(in.variant(kActionKindNames));
};

// The object form: "type" (a name or {"Name":null}) and "data" in either order, other members ignored;
// a "data" met first is held until the kind is known.
template <class Map>
ActionPayload read_action_members(Map& map, std::string_view record) {
  enum class Tag { Type, Data };
  auto next_tag = [&]() -> std::optional<Tag> {
    while (auto key = map.next_key()) {
      if (*key == "type") return Tag::Type;
      if (*key == "data") return Tag::Data;
      map.skip();
    }
    return std::nullopt;
  };
  auto first = next_tag();
  if (!first) fail(json::missing_field("type"));
  ActionPayload payload;
  if (*first == Tag::Type) {
    ActionKind kind = map.value(read_kind);
    auto second = next_tag();
    if (!second) {
      if (kind == ActionKind::SkipPoint) return SkipPoint{};
      fail(json::missing_field("data"));
    }
    if (*second == Tag::Type) fail(json::duplicate_field("type"));
    payload = map.value([&](auto in) { return read_payload(in, kind, record); });
  } else {
    auto held = map.hold();
    auto second = next_tag();
    if (!second) fail(json::missing_field("type"));
    if (*second == Tag::Data) fail(json::duplicate_field("data"));
    ActionKind kind = map.value(read_kind);
    payload = map.read_held(held, [&](auto in) { return read_payload(in, kind, record); });
  }
  if (auto rest = next_tag()) fail(json::duplicate_field(*rest == Tag::Type ? "type" : "data"));
  return payload;
}

// One action in its object or array form (["Kind", payload]).
template <class In>
ActionPayload read_action(In in, std::string_view record) {
  auto expected = [&] { return "adjacently tagged enum " + std::string(record); };
  return in.record(
      expected, [&](auto& map) { return read_action_members(map, record); },
      [&](auto& seq) -> ActionPayload {
        auto kind =
            seq.element([](auto e) { return static_cast<ActionKind>(e.identifier(kActionKindNames)); });
        if (!kind) fail(json::invalid_length(0, expected()));
        auto payload = seq.element([&](auto e) { return read_payload(e, *kind, record); });
        if (!payload) fail(json::invalid_length(1, expected()));
        return std::move(*payload);
      });
}

inline constexpr auto read_macro_action = [](auto in) { return MacroAction{read_action(in, "Action")}; };

// An Action (value path): "_id" and the members of its ActionInner in one object.
Action read_stored_action(ValueIn in);

// Appends "type" and, unless the kind is SkipPoint, "data" (without the braces around them).
void write_action_members(std::string& out, const ActionPayload& payload);

}  // namespace keltrin::records::detail
