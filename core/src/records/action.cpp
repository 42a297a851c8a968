/*
 * Writes and reads the JSON of the three action records. The encoders append compact text by hand,
 * and all three share write_action_members, where PayloadWriter picks each payload's writer by its
 * variant alternative. Parsing an ActionInner first tries WrittenForm, a quick reader for exactly
 * the text the encoders emit. On any mismatch it falls back to the general readers in
 * action_rules.h through run_text; the other decoders go straight to those readers through
 * run_text or run_value. Kinds and names convert through their index in kActionKindNames, which
 * follows the variant's order.
 */
#include "records/action.h"

#include "json/writer.h"
#include "records/action_rules.h"

namespace keltrin::records {

namespace detail {

namespace {

// The members are written in x, y, duration order, which is the only order WrittenForm::move
// accepts on its quick path.
template <class Move>
void write_move(std::string& out, const Move& move) {
  out.append("{\"x\":");
  json::write_f64(out, move.x);
  out.append(",\"y\":");
  json::write_f64(out, move.y);
  out.append(",\"duration\":");
  json::write_u64(out, move.duration);
  out.push_back('}');
}

struct PayloadWriter {
  std::string& out;
  void operator()(const Delay& d) const { json::write_u64(out, d.ms); }
  void operator()(const KeyDown& k) const { json::write_string(out, k.key); }
  void operator()(const KeyUp& k) const { json::write_string(out, k.key); }
  void operator()(const KeyPress& k) const { json::write_string(out, k.key); }
  void operator()(const MouseMoveRelative& m) const { write_move(out, m); }
  void operator()(const MouseMoveAbsolute& m) const { write_move(out, m); }
  void operator()(const MouseClick& b) const { json::write_string(out, b.button); }
  void operator()(const MouseDoubleClick& b) const { json::write_string(out, b.button); }
  void operator()(const MouseHold& b) const { json::write_string(out, b.button); }
  void operator()(const MouseRelease& b) const { json::write_string(out, b.button); }
  void operator()(const MouseScroll& s) const { json::write_string(out, s.direction); }
  void operator()(const Comment& c) const { json::write_string(out, c.text); }
  // Never reached from write_action_members, which returns before visiting a SkipPoint; the
  // overload lets std::visit cover every alternative.
  void operator()(const SkipPoint&) const {}
};

// The stand-alone payload: an object as in an action, or an array of x, y, duration.
template <class Data>
Data read_move_data(detail::TextIn in, std::string_view name) {
  // The array form is read by position, so [1.5, -2, 100] gives x 1.5, y -2 and duration 100;
  // refusals name the record as "struct MouseMoveRelativeData" or its absolute twin.
  std::string record = "struct " + std::string(name);
  MovePayload m = in.record(
      record, [](auto& map) { return read_move_members(map); },
      [&](auto& seq) {
        std::string expected = record + " with 3 elements";
        MovePayload move;
        move.x = element(seq, 0, expected, read_f64);
        move.y = element(seq, 1, expected, read_f64);
        move.duration = element(seq, 2, expected, read_u64);
        return move;
      });
  return Data{m.x, m.y, m.duration};
}

}  // namespace

void write_action_members(std::string& out, const ActionPayload& payload) {
  out.append("\"type\":");
  // The variant index selects the name, so a Delay payload (index 0) writes "type":"Delay".
  json::write_string(out, kActionKindNames[payload.index()]);
  // A SkipPoint ends after its type as {"type":"SkipPoint"}; both readers accept that without
  // "data".
  if (std::holds_alternative<SkipPoint>(payload)) return;
  out.append(",\"data\":");
  std::visit(PayloadWriter{out}, payload);
}

}  // namespace detail

std::string_view action_kind_name(ActionKind kind) {
  return detail::kActionKindNames[static_cast<std::size_t>(kind)];
}

Result<ActionKind> match_action_kind(std::string_view name) {
  // A linear search over the 13 names; index i is cast back to the kind because the two lists
  // share one order.
  for (std::size_t i = 0; i < detail::kActionKindNames.size(); ++i) {
    if (detail::kActionKindNames[i] == name) return static_cast<ActionKind>(i);
  }
  return Err(json::unknown_variant(name, detail::kActionKindNames));
}

namespace {
// Stored actions are read under the record name ActionInner, so refusals name variants such as
// ActionInner::Delay.
constexpr auto read_inner = [](auto in) { return ActionInner{detail::read_action(in, "ActionInner")}; };

// Reads the one form the writer produces ({"type":"Kind","data":payload} with no white space, the
// move members in x, y, duration order) without the general reader's machinery: stored actions are
// nearly always in it, and a listing reads thousands. Any other text, valid or not, gives none and
// goes to the general reader, which reads this form to the same payload.
class WrittenForm {
 public:
  explicit WrittenForm(std::string_view text) : text_(text), cursor_(text) {}

  std::optional<ActionPayload> read() {
    // Text that does not begin exactly so, even with one space after the brace, returns none and
    // is left to the general reader.
    if (!literal(R"({"type":")")) return std::nullopt;
    // The name ends at the next quote with no escape handling; a name holding an escape then
    // matches no kind and falls back.
    const std::size_t close = text_.find('"', cursor_.here());
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view name = text_.substr(cursor_.here(), close - cursor_.here());
    auto kind = match_action_kind(name);
    if (!kind) return std::nullopt;
    // The cursor restarts just past the name's closing quote, e.g. at ,"data": for a Delay.
    cursor_ = json::Cursor(text_, close + 1);
    auto payload = payload_of(*kind);
    // The whole text must be used: anything after the closing brace sends it to the general
    // reader, which decides whether that is an error.
    if (!payload || !literal("}") || cursor_.here() != text_.size()) return std::nullopt;
    return payload;
  }

 private:
  bool literal(std::string_view expected) {
    // On a match the cursor moves past the expected text; on a mismatch it stays where it was.
    if (cursor_.here() > text_.size() || !text_.substr(cursor_.here()).starts_with(expected)) return false;
    cursor_ = json::Cursor(text_, cursor_.here() + expected.size());
    return true;
  }
  std::optional<json::Number> number() {
    if (cursor_.here() >= text_.size()) return std::nullopt;
    const char c = text_[cursor_.here()];
    // Only a sign or digit may start a number here, so a string or a literal such as true returns
    // none before read_number runs.
    if (c != '-' && (c < '0' || c > '9')) return std::nullopt;
    auto n = cursor_.read_number();
    if (!n) return std::nullopt;
    return *n;
  }
  std::optional<std::uint64_t> u64() {
    auto n = number();
    // A negative or fractional delay or duration is not Unsigned, so it takes the general path,
    // which reports the refusal with its position.
    if (!n || n->kind != json::Kind::Unsigned) return std::nullopt;
    return n->u;
  }
  std::optional<double> f64() {
    auto n = number();
    if (!n) return std::nullopt;
    return detail::float_from(*n);
  }
  std::optional<std::string> string() {
    if (cursor_.here() >= text_.size() || text_[cursor_.here()] != '"') return std::nullopt;
    auto s = cursor_.read_string();
    if (!s) return std::nullopt;
    return std::move(*s);
  }
  std::optional<detail::MovePayload> move() {
    // Each step runs only after the one before succeeded; the members must come in x, y, duration
    // order with nothing between them.
    auto x = literal(R"({"x":)") ? f64() : std::nullopt;
    auto y = x && literal(R"(,"y":)") ? f64() : std::nullopt;
    auto duration = y && literal(R"(,"duration":)") ? u64() : std::nullopt;
    if (!duration || !literal("}")) return std::nullopt;
    return detail::MovePayload{*x, *y, *duration};
  }
  template <class Kind>
  std::optional<ActionPayload> text_payload() {
    auto s = string();
    if (!s) return std::nullopt;
    return Kind{std::move(*s)};
  }

  std::optional<ActionPayload> payload_of(ActionKind kind) {
    // A SkipPoint reads no "data"; one written with data then fails the closing-brace check and
    // falls back.
    if (kind == ActionKind::SkipPoint) return SkipPoint{};
    if (!literal(R"(,"data":)")) return std::nullopt;
    switch (kind) {
      case ActionKind::Delay: {
        auto ms = u64();
        if (!ms) return std::nullopt;
        return Delay{*ms};
      }
      case ActionKind::MouseMoveRelative: {
        auto m = move();
        if (!m) return std::nullopt;
        return MouseMoveRelative{m->x, m->y, m->duration};
      }
      case ActionKind::MouseMoveAbsolute: {
        auto m = move();
        if (!m) return std::nullopt;
        return MouseMoveAbsolute{m->x, m->y, m->duration};
      }
      case ActionKind::KeyDown:
        return text_payload<KeyDown>();
      case ActionKind::KeyUp:
        return text_payload<KeyUp>();
      case ActionKind::KeyPress:
        return text_payload<KeyPress>();
      case ActionKind::MouseClick:
        return text_payload<MouseClick>();
      case ActionKind::MouseDoubleClick:
        return text_payload<MouseDoubleClick>();
      case ActionKind::MouseHold:
        return text_payload<MouseHold>();
      case ActionKind::MouseRelease:
        return text_payload<MouseRelease>();
      case ActionKind::MouseScroll:
        return text_payload<MouseScroll>();
      case ActionKind::Comment:
        return text_payload<Comment>();
      case ActionKind::SkipPoint:
        break;
    }
    return std::nullopt;
  }

  std::string_view text_;
  json::Cursor cursor_;
};
}  // namespace

Result<ActionInner> parse_action_inner(std::string_view text) {
  // The quick result is used only when it covered the whole text; otherwise the general reader
  // reads the text again from its start and produces any error.
  if (auto payload = WrittenForm(text).read()) return ActionInner{std::move(*payload)};
  return detail::run_text(text, read_inner);
}
Result<ActionInner> decode_action_inner(const json::Value& value) {
  return detail::run_value(value, read_inner);
}
Result<MacroAction> parse_macro_action(std::string_view text) {
  return detail::run_text(text, detail::read_macro_action);
}
Result<MacroAction> decode_macro_action(const json::Value& value) {
  return detail::run_value(value, detail::read_macro_action);
}

namespace detail {
// An Action: "_id" and the members of its ActionInner in one object; there is no array form. "_id" is
// settled first, so its absence is reported before any fault of the kind or payload.
Action read_stored_action(ValueIn in) {
  if (in.value().kind() != json::Kind::Object)
    fail(json::invalid_type(json::describe(in.value()), "struct Action"));
  const json::Object& object = in.value().as_object();
  auto id = object.find("_id");
  if (id == object.end()) fail(json::missing_field("_id"));
  Action action;
  action._id = ValueIn(id->second).string();
  // The whole object, "_id" included, goes to read_action_members, which skips every key other
  // than type and data.
  ValueMap rest(object);
  action.inner.payload = read_action_members(rest, "ActionInner");
  return action;
}
}  // namespace detail

Result<Action> decode_action(const json::Value& value) {
  return detail::run_value(value, [](detail::ValueIn in) { return detail::read_stored_action(in); });
}

Result<std::vector<Action>> decode_script_actions(const json::Value& value) {
  return detail::run_value(value, [](detail::ValueIn in) {
    return in.list([](detail::ValueIn e) { return detail::read_stored_action(e); });
  });
}

Result<MouseMoveRelativeData> parse_mouse_move_relative_data(std::string_view text) {
  return detail::run_text(text, [](detail::TextIn in) {
    return detail::read_move_data<MouseMoveRelativeData>(in, "MouseMoveRelativeData");
  });
}

Result<MouseMoveAbsoluteData> parse_mouse_move_absolute_data(std::string_view text) {
  return detail::run_text(text, [](detail::TextIn in) {
    return detail::read_move_data<MouseMoveAbsoluteData>(in, "MouseMoveAbsoluteData");
  });
}

std::string encode_action_inner(const ActionInner& action) {
  std::string out = "{";
  detail::write_action_members(out, action.payload);
  out.push_back('}');
  return out;
}

// The text matches encode_action_inner: a MacroAction and an ActionInner with the same payload
// encode identically.
std::string encode_macro_action(const MacroAction& action) {
  std::string out = "{";
  detail::write_action_members(out, action.payload);
  out.push_back('}');
  return out;
}

std::string encode_action(const Action& action) {
  // For example {"_id":"a1","type":"Delay","data":250}.
  std::string out = "{\"_id\":";
  json::write_string(out, action._id);
  out.push_back(',');
  detail::write_action_members(out, action.inner.payload);
  out.push_back('}');
  return out;
}

}  // namespace keltrin::records
