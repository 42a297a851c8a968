// The user guide's statements about keys, triggers and the limits on playing, checked against the
// core. The articles are read as the page embeds them (ui/src/help/guide). The key-name table of
// the action reference is read whole: every name it lists must be the key of its row, and every key
// must have a row. Other statements are looked up by their words, and what they say is asked of the
// core's parsers, constants, input injection and hook thread, so an edit of either side that makes
// the guide wrong fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "hook_capture/allow_list.h"
#include "hook_capture/trigger_input.h"
#include "hook_capture/virtual_keys.h"
#include "macro_engine/input.h"
#include "platform/standin/input_sink.h"
#include "records/safety.h"
#include "support/hook_world.h"
#include "util/embedded_file.h"

namespace keltrin::embedded {
// The embedded guide articles, each with a path and its text; article() searches them by path, so
// an article is found by its exact file name.
std::span<const util::EmbeddedFile> guide_articles();
}  // namespace keltrin::embedded

namespace keltrin::hook_capture::testing {
namespace {

using Kind = KeyCode::Kind;
using macro_engine::parse_key_name;
using macro_engine::parse_mouse_button;
using records::TriggerMode;

// Searches the embedded articles one by one for "<id>.md". A missing article is a non-fatal
// failure and yields an empty string, so callers go on and fail their own lookups instead of
// stopping the test.
std::string article(std::string_view id) {
  const std::string path = std::string(id) + ".md";
  for (const auto& file : embedded::guide_articles())
    if (file.path == path) return std::string(file.text());
  ADD_FAILURE() << "the guide has no article " << path;
  return {};
}

// The words `text` of the article `id`, which must say them as they are.
std::string said(std::string_view id, std::string_view text) {
  // Returns the words as the test wrote them, found or not, so the codes taken from them are still
  // checked against the core when the guide has changed its sentence.
  EXPECT_NE(article(id).find(text), std::string::npos) << id << ".md no longer says: " << text;
  return std::string(text);
}

// The article's section under the heading "## `heading`", up to the next heading of that level.
std::string section(std::string_view id, std::string_view heading) {
  const std::string text = article(id);
  // The trailing newline makes the heading match only as a whole line, so "## Key names" does not
  // also match a longer heading that begins with those words.
  const std::string start = "## " + std::string(heading) + "\n";
  const auto from = text.find(start);
  if (from == std::string::npos) {
    ADD_FAILURE() << id << ".md has no section " << heading;
    return {};
  }
  // "\n## " does not match a "### " subheading, since its third character is '#' rather than a
  // blank, so subsections stay inside. The result starts with the heading line and runs to the end
  // of the article when no later heading follows.
  const auto to = text.find("\n## ", from + start.size());
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// One code span of markdown text: the text between a pair of backticks and the plain text after
// it.
struct Span {
  std::string code;
  std::string after;  // the text up to the next span
};

// The code spans of `text` (between backticks), each with the text that follows it.
std::vector<Span> spans_of(std::string_view text) {
  std::vector<Span> spans;
  // Backticks are taken in pairs, opening then closing, and the next opening is looked for after
  // the closing one. For "`f1` to `f24` x" this gives {"f1", " to "} and {"f24", " x"}. An
  // unpaired last backtick ends the loop and is dropped.
  for (std::size_t at = text.find('`'); at != std::string_view::npos;) {
    const auto end = text.find('`', at + 1);
    if (end == std::string_view::npos) break;
    const auto next = text.find('`', end + 1);
    spans.push_back(
        {std::string(text.substr(at + 1, end - at - 1)),
         std::string(text.substr(end + 1, next == std::string_view::npos ? next : next - end - 1))});
    at = next;
  }
  return spans;
}

// Keeps the order of the text, which the tests rely on when they index the examples of a sentence.
std::vector<std::string> codes_in(std::string_view text) {
  std::vector<std::string> codes;
  for (const auto& span : spans_of(text)) codes.push_back(span.code);
  return codes;
}

std::string upper(std::string text) {
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The name's number part: "f24" gives "f" and 24.
std::pair<std::string, int> split_number(const std::string& name) {
  // For "f24" the last non-digit is at 0, so the number starts at 1: "f" and 24. For a name of
  // only digits npos + 1 wraps to 0, giving an empty prefix and the whole number. For a name
  // without digits, atoi reads an empty string and gives 0.
  const auto digits = name.find_last_not_of("0123456789") + 1;
  return {name.substr(0, digits), std::atoi(name.c_str() + digits)};
}

// One row of the key-name table as parsed by key_name_rows.
struct Row {
  std::string keys;                // the first column, for messages
  std::vector<std::string> names;  // every name the row lists, ranges written out
};

// The rows of the action reference's key-name table.
std::vector<Row> key_name_rows() {
  std::vector<Row> rows;
  std::istringstream lines(section("action-reference", "Key names"));
  bool in_table = false;
  for (std::string line; std::getline(lines, line);) {
    // Lines before this exact header, and the header itself, are skipped. Only a header written
    // with single blanks is recognised.
    if (line == "| Key | Names |") {
      in_table = true;
      continue;
    }
    // Skips everything before the table and the separator row of dashes.
    if (!in_table || line.rfind("|---", 0) == 0) continue;
    // The first empty line or non-table line after the header ends the table, so only the first
    // table in the section is read.
    if (line.empty() || line[0] != '|') break;
    const auto bar = line.find('|', 1);
    // Cuts the first cell without its leading "| " and trailing blank: "| F1 to F24 | ..." gives
    // "F1 to F24". This needs exactly one blank on each side of the cell.
    Row row{line.substr(2, bar - 3), {}};
    // Spans are taken only from the second bar onward, so backticks in the Key column are not read
    // as names.
    const auto spans = spans_of(line.substr(bar));
    for (std::size_t i = 0; i < spans.size(); ++i) {
      // A span followed by exactly " to " opens a range, unless it is the last span and has no
      // end. Every other span is a single name.
      if (spans[i].after != " to " || i + 1 == spans.size()) {
        row.names.push_back(spans[i].code);
        continue;
      }
      // Writes the range out: `f1` to `f24` gives f1, f2, ..., f24. Both ends must have the same
      // prefix; when the first number exceeds the last, the loop adds nothing.
      const auto [prefix, first] = split_number(spans[i].code);
      const auto [last_prefix, last] = split_number(spans[i + 1].code);
      EXPECT_EQ(prefix, last_prefix) << line;
      for (int n = first; n <= last; ++n) row.names.push_back(prefix + std::to_string(n));
      // Skips the range's closing span, which the loop has already added.
      ++i;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

TEST(Guide, TheKeyNameTableListsEveryKeyOnceUnderNamesThatAreItsKey) {
  const auto rows = key_name_rows();
  ASSERT_FALSE(rows.empty()) << "the action reference has no key-name table";
  std::set<Kind> kinds;
  for (const auto& row : rows) {
    ASSERT_FALSE(row.names.empty()) << row.keys;
    std::optional<Kind> kind;
    std::set<std::uint8_t> payloads;
    for (const auto& name : row.names) {
      const auto key = parse_key_name(name);
      ASSERT_TRUE(key) << "`" << name << "` (" << row.keys << ") names no key";
      // All names of a row must parse to the kind of its first name.
      if (kind) {
        EXPECT_EQ(key->kind, *kind) << "`" << name << "` is another key than its row's, " << row.keys;
      }
      kind = key->kind;
      payloads.insert(key->payload);
      // Ranges: each name is the key of its number.
      if (key->kind == Kind::FunctionKey || key->kind == Kind::NumpadDigit) {
        // For example "num5" must have payload 5, which checks that a range was written out onto
        // the right keys.
        EXPECT_EQ(key->payload, split_number(name).second) << name;
      }
    }
    // One key per row, but all 24 function keys, all 10 keypad digits, and characters by example.
    const std::size_t keys = *kind == Kind::FunctionKey ? 24 : *kind == Kind::NumpadDigit ? 10 : 1;
    // A character row lists characters only by example, so the number of its distinct payloads is
    // not fixed.
    if (*kind != Kind::Char) {
      // Counts distinct payloads. A function-key row must reach 24 different keys, and any other
      // row must have all its aliases land on one key.
      EXPECT_EQ(payloads.size(), keys) << row.keys;
    }
    // insert reports false for a kind already seen, which means two rows name the same key.
    EXPECT_TRUE(kinds.insert(*kind).second) << "a second row for the key of " << row.keys;
  }
  // Duplicates are already rejected, so the set reaches NumLock + 1 only when every kind from zero
  // to NumLock has its own row.
  EXPECT_EQ(kinds.size(), static_cast<std::size_t>(Kind::NumLock) + 1) << "a key of the core has no row";
}

TEST(Guide, KeyNamesAreReadWithoutRegardToCaseExceptTheKeypadDigits) {
  const std::string rule =
      said("action-reference",
           "Names of more than one character are read without regard to upper and lower "
           "case: `Enter`, `ENTER` and `enter` are the same key, and so are `F5` and `f5`. "
           "The one exception is `num` and `numpad` before a digit, which must be written in "
           "small letters: `Num5` and `NUMPAD5` name no key.");
  // The nine spans in order: Enter, ENTER, enter, F5, f5, num, numpad, Num5, NUMPAD5. The
  // fragments at indexes 5 and 6 are not keys and are left unchecked.
  const auto examples = codes_in(rule);
  ASSERT_EQ(examples.size(), 9u);
  EXPECT_EQ(parse_key_name(examples[0]), parse_key_name(examples[2]));
  EXPECT_EQ(parse_key_name(examples[1]), parse_key_name(examples[2]));
  EXPECT_EQ(parse_key_name(examples[3]), parse_key_name(examples[4]));
  EXPECT_EQ(parse_key_name(examples[7]), std::nullopt);
  EXPECT_EQ(parse_key_name(examples[8]), std::nullopt);
  // The rule, for every name of the table.
  for (const auto& row : key_name_rows()) {
    for (const auto& name : row.names) {
      // The case rule covers only names longer than one character.
      if (name.size() < 2) continue;
      const auto key = parse_key_name(name);
      std::string capital = name;
      // Capitalises only the first letter, so "pageup" becomes "Pageup" and "num5" becomes "Num5".
      capital[0] = upper(name.substr(0, 1))[0];
      // A keypad digit must name no key in either capitalised form, while every other name must
      // keep its key.
      const auto expected = key && key->kind == Kind::NumpadDigit ? std::nullopt : key;
      EXPECT_EQ(parse_key_name(upper(name)), expected) << upper(name);
      EXPECT_EQ(parse_key_name(capital), expected) << capital;
    }
  }
  for (const auto& name :
       codes_in(said("action-reference", "a blank inside one does: `page up` names no key")))
    EXPECT_EQ(parse_key_name(name), std::nullopt) << name;
}

TEST(Guide, ASingleCharacterPressesTheKeyThatCarriesItWithoutShift) {
  // Builds a fresh sink, fallback and injector on each call, so the records of one press never mix
  // with those of another.
  const auto pressed = [](char c) {
    // A clock fixed at zero, so two presses give records that compare equal as a whole.
    platform::standin::StandinInputSink sink{[] { return std::chrono::nanoseconds{0}; }};
    platform::SendInputFallback fallback{sink, [] { return platform::ScreenSize{1920, 1080}; }};
    macro_engine::InputInjector injector{sink, fallback};
    EXPECT_TRUE(injector.queue_key_input(KeyCode::character(c), macro_engine::KeyDirection::Press));
    // Copied into a vector that outlives the injector, which is local to the lambda.
    const auto records = injector.batch().records();
    return std::vector<platform::InputRecord>(records.begin(), records.end());
  };
  const auto same = codes_in(said("action-reference", "`A` and `a` both press the A key"));
  ASSERT_EQ(same.size(), 2u);
  // same[0][0] is 'A' and same[1][0] is 'a'.
  EXPECT_EQ(pressed(same[0][0]), pressed(same[1][0]));
  // A single record for 'a' means no Shift press goes with it.
  EXPECT_EQ(pressed(same[1][0]).size(), 1u) << "one key, no Shift";
  said("action-reference", "`!` presses the key that carries it (the 1 key on a US keyboard)");
  EXPECT_EQ(pressed('!'), pressed('1'));
}

TEST(Guide, PrintScreenAndNumLockAreSkippedWhenPlayedButServeInTriggers) {
  said(
      "action-reference",
      "and so are Print Screen and Num Lock, which Keltrin cannot press; both can still be used in triggers");
  for (const auto& [name, kind] : {std::pair{"printscreen", Kind::PrintScreen}, {"numlock", Kind::NumLock}}) {
    // For playing, the name resolves to no key at all, while as a trigger it parses to a one-piece
    // combo of its kind.
    EXPECT_EQ(macro_engine::resolve_key(name), std::nullopt) << name;
    EXPECT_EQ(parse_hotkey_combo(name), (KeyCombo{TriggerInput::of_key(KeyCode::of(kind))})) << name;
  }
}

TEST(Guide, MouseButtonsHaveTheNamesTheActionReferenceGives) {
  // The action names are quoted rather than code spans, so they are checked through debug_form and
  // parse_mouse_button instead of being read from the text.
  said("action-reference", "Mouse buttons in actions are \"Left\", \"Right\" and \"Middle\"");
  const auto trigger_names =
      codes_in(said("action-reference", "in triggers they are written `lmb`, `rmb` and `mmb`"));
  const MouseButton buttons[] = {MouseButton::Left, MouseButton::Right, MouseButton::Middle};
  ASSERT_EQ(trigger_names.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(parse_mouse_button(macro_engine::debug_form(buttons[i])), buttons[i]);
    // The trigger names pair with buttons[i] by their order in the sentence: lmb, rmb, mmb.
    EXPECT_EQ(parse_hotkey_combo(trigger_names[i]), (KeyCombo{TriggerInput::of_mouse(buttons[i])}));
  }
  const auto arrows =
      codes_in(said("action-reference",
                    "In a trigger, `left` and `right` mean the mouse buttons; write `arrowleft` "
                    "and `arrowright` for the arrow keys there."));
  ASSERT_EQ(arrows.size(), 4u);
  EXPECT_EQ(parse_hotkey_combo(arrows[0]), (KeyCombo{TriggerInput::of_mouse(MouseButton::Left)}));
  EXPECT_EQ(parse_hotkey_combo(arrows[1]), (KeyCombo{TriggerInput::of_mouse(MouseButton::Right)}));
  EXPECT_EQ(parse_hotkey_combo(arrows[2]), (KeyCombo{TriggerInput::of_key(KeyCode::of(Kind::ArrowLeft))}));
  EXPECT_EQ(parse_hotkey_combo(arrows[3]), (KeyCombo{TriggerInput::of_key(KeyCode::of(Kind::ArrowRight))}));
}

TEST(Guide, TheTriggersTheGuideWritesAreReadWholeAndTheUnwatchableKeysNeverFire) {
  // Every piece of these is a key or a button.
  for (const auto& [id, text] : {
           std::pair{"triggers-hotkeys",
                     "written with \"+\" between them, for example `f9`, `ctrl+shift+a` or `lmb`"},
           {"triggers-hotkeys", "A trigger made only of modifier keys (for example `ctrl+shift`)"},
       }) {
    for (const auto& trigger : codes_in(said(id, text))) {
      // One more piece than there are "+" signs: "ctrl+shift+a" has 3. The combo must keep every
      // piece, so none is dropped or merged.
      const auto pieces = std::count(trigger.begin(), trigger.end(), '+') + 1;
      EXPECT_EQ(parse_hotkey_combo(trigger).size(), static_cast<std::size_t>(pieces)) << trigger;
    }
  }
  const auto pause = codes_in(said("triggers-hotkeys",
                                   "a trigger that names such a key, such as `ctrl+pause`, never fires, "
                                   "not even on the other keys alone."));
  ASSERT_EQ(pause.size(), 1u);
  platform::standin::StandinInputSink layout;
  for (const std::string& trigger :
       {pause[0], std::string("scrolllock"), std::string("ctrl+-"), std::string("=")}) {
    const WatchedCombo watched = watched_combo(trigger, layout);
    EXPECT_TRUE(watched.unwatchable_piece.has_value()) << trigger;
    // With no keys watched, the trigger cannot fire, not even on Control alone.
    EXPECT_TRUE(watched.keys.empty()) << trigger;
  }
}

// The first Start the hook thread sends for `steps` with `trigger` armed in `mode`, or none.
std::optional<Command> first_start(TriggerMode mode, const std::string& trigger, std::vector<Step> steps,
                                   std::int64_t until_ms) {
  HookWorld world;
  Arming arming;
  arming.mode = mode;
  arming.trigger = trigger;
  world.arm(arming);
  // The first cycle loads the binding, and clearing its commands leaves only those caused by the
  // steps.
  world.cycle();
  world.clear_commands();
  for (auto& step : steps) world.schedule(std::move(step));
  world.run_until(ms(until_ms));
  // Only the first Start counts; any commands before it are passed over.
  for (const auto& command : world.commands())
    if (command.kind == Command::Kind::Start) return command;
  return std::nullopt;
}

TEST(Guide, ATapIsLetGoWithinTheHoldThreshold) {
  said("triggers-hotkeys", "A tap (let go within 50 ms) runs the macro once to its end.");
  EXPECT_EQ(kHoldThreshold, 50 * kMs);
  // F9 is held 49 ms, inside the threshold, so the start comes at its release (59) with 1, the
  // single run the guide calls a tap.
  EXPECT_EQ(first_start(TriggerMode::hold_loop, "F9", {down(10, kVkF9), up(59, kVkF9)}, 100), start(59, 1));
  // F9 is still held at 10 + 50 = 60 ms, so the start comes at 60 with 0, the repeating run.
  EXPECT_EQ(first_start(TriggerMode::hold_loop, "F9", {down(10, kVkF9), up(90, kVkF9)}, 100), start(60, 0));
}

TEST(Guide, AModifierOnlyTriggerStartsByModeAsTheTriggersArticleSays) {
  said(
      "triggers-hotkeys",
      "In **Run Loop (Hold)** it waits its 50 ms first, so that the modifiers can still serve another "
      "shortcut: "
      "when you press another key or mouse button within those 50 ms, as in a quick Ctrl+Shift+T, the macro "
      "does not start. Letting go of that key while you still hold the modifiers counts as a new press. Held "
      "longer than 50 ms, the modifiers start the macro repeating, and another key pressed then does not "
      "stop "
      "it.");
  said("triggers-hotkeys",
       "In **Run Once (Hold)** and **Run Once (Click)** it starts as soon as the modifiers are held, so "
       "Ctrl+Shift+T starts it too.");
  const auto ctrl_shift_t = [](std::int64_t t_at, std::int64_t t_up) {
    return std::vector<Step>{down(10, kVkLControl), down(10, kVkLShift), down(t_at, kVkT), up(t_up, kVkT)};
  };
  // A quick T: no start until T is let go, which is a new press of the modifiers.
  EXPECT_EQ(first_start(TriggerMode::hold_loop, "ctrl+shift", ctrl_shift_t(30, 100), 300), start(150, 0));
  // Held longer: repeating from 50 ms, and T does not stop it.
  HookWorld world;
  Arming arming;
  arming.trigger = "ctrl+shift";
  world.arm(arming);
  world.cycle();
  world.clear_commands();
  // T goes down at 100, after the threshold passed at 60.
  for (auto step : ctrl_shift_t(100, 150)) world.schedule(std::move(step));
  world.run_until(ms(300));
  EXPECT_EQ(world.commands(), std::vector<Command>{start(60, 0)});
  // Both modes start once at 10, as soon as Control and Shift are held, although T follows at 30.
  for (const auto mode : {TriggerMode::one_shot, TriggerMode::trigger_run})
    EXPECT_EQ(first_start(mode, "ctrl+shift", ctrl_shift_t(30, 100), 300), start(10, 1));
}

TEST(Guide, TheEmergencyStopIsCtrlShiftEscWhateverIsArmed) {
  said("triggers-hotkeys", "**Ctrl+Shift+Esc** stops a running macro at once, whatever is armed");
  HookWorld world;
  Arming nothing;
  // Nothing armed, so the stop cannot come from a trigger or binding.
  nothing.active = false;
  world.arm(nothing);
  world.cycle();
  world.clear_commands();
  for (auto step : {down(10, kVkLControl), down(10, kVkLShift), down(20, kVkEscape), up(30, kVkEscape)})
    world.schedule(std::move(step));
  world.run_until(ms(100));
  // One stop when Esc completes the three keys at 20; releasing Esc sends nothing more.
  EXPECT_EQ(world.commands(), std::vector<Command>{stop(20)});
}

TEST(Guide, NoTriggerStartsWhileTheEmergencyStopIsHeld) {
  said("triggers-hotkeys",
       "While Ctrl+Shift+Esc is held, no trigger starts a macro. A trigger pressed then does nothing until "
       "you let go of it and press it again.");
  for (const auto mode : {TriggerMode::hold_loop, TriggerMode::one_shot, TriggerMode::trigger_run}) {
    // F9 goes down while the three keys are held and stays down after they are let go; only the
    // next press of F9 plays.
    const std::vector<Step> steps = {down(10, kVkLControl), down(10, kVkLShift), down(10, kVkEscape),
                                     down(200, kVkF9),      up(300, kVkEscape),  up(300, kVkLShift),
                                     up(300, kVkLControl),  up(400, kVkF9),      down(500, kVkF9)};
    // F9's first press at 200 and its release at 400 must start nothing, so the first start is at
    // the press at 500 or later.
    const std::optional<Command> started = first_start(mode, "F9", steps, 700);
    ASSERT_TRUE(started.has_value()) << static_cast<int>(mode);
    EXPECT_GE(started->at, ms(500)) << static_cast<int>(mode);
  }
}

TEST(Guide, OnePressDoesWhatTheHotkeyNamingMoreKeysDoes) {
  said("triggers-hotkeys",
       "with the trigger `ctrl+f10` beside the arm/disarm hotkey F10, Ctrl+F10 plays the macro and F10 "
       "alone arms or disarms.");
  HookWorld world;
  Arming arming;
  arming.mode = TriggerMode::trigger_run;
  arming.trigger = "ctrl+f10";
  arming.toggle = "F10";
  world.arm(arming);
  world.cycle();
  world.clear_commands();
  // Control plus F10 at 20 plays the macro without toggling. F10 alone at 60 toggles only.
  for (auto step : {down(10, kVkLControl), down(20, kVkF10), up(30, kVkF10), up(40, kVkLControl),
                    down(60, kVkF10), up(70, kVkF10)})
    world.schedule(std::move(step));
  world.run_until(ms(100));
  EXPECT_EQ(world.commands(), std::vector<Command>{start(20, 1)});
  EXPECT_EQ(world.toggle_events(), std::vector<Instant>{ms(60)});
}

TEST(Guide, TheLimitsOnPlayingLimitNothingAtTheirDefaults) {
  const records::SafetySettings defaults;
  said("safety-best-practices", "The default, 0, means no cap.");
  EXPECT_EQ(defaults.max_actions_per_second, 0u);
  said("safety-best-practices", "The default, an empty list, allows every program.");
  EXPECT_TRUE(defaults.target_app_allowlist.empty());
  // An empty list allows even a program whose name is unknown.
  EXPECT_TRUE(program_allowed({}, std::nullopt));

  const auto names =
      codes_in(said("safety-best-practices", "`notepad` allows Notepad.exe and notepad++.exe"));
  ASSERT_EQ(names.size(), 1u);
  for (const char* program : {"Notepad.exe", "notepad++.exe"})
    EXPECT_TRUE(program_allowed(names, program)) << program;
  EXPECT_FALSE(program_allowed(names, "Explorer.EXE"));
  said("safety-best-practices",
       "A program whose name Keltrin cannot read, such as one running as administrator, is not allowed.");
  // With a non-empty list, an unknown name is refused, unlike with the empty list above.
  EXPECT_FALSE(program_allowed(names, std::nullopt));
  said("safety-best-practices",
       "Keltrin looks at the program in front about every 200 ms while a macro is armed");
  // The interval is checked in the core's own units, 200 times kMs.
  EXPECT_EQ(kAllowCheckInterval, 200 * kMs);
}

}  // namespace
}  // namespace keltrin::hook_capture::testing
