// The hotkey text and the key names in it, on any text and any keyboard layout. The input is the
// hotkey text, then optionally a NUL and the layout's changes to the US one, three bytes each: the
// character, then the low and high byte of what VkKeyScanA answers for it.
//
// Key names: trimming is all that padding changes; a key's payload is the one its kind carries;
// playback's key is the named one but for the two it cannot press; key numbers and button names
// read as their grammar says. Hotkey text: the pieces are the text split at every "+", each read
// as a button's name first, then a key's. What the hook watches for the text is what it watches for
// each piece alone, in order, or nothing at all from the first piece it cannot watch, named as
// written; every element it watches is one the hook reports, and only the layout is asked.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "hook_capture/trigger_input.h"
#include "hook_capture/virtual_keys.h"
#include "macro_engine/key_names.h"
#include "platform/input_sink.h"
#include "platform/standin/input_sink.h"

namespace {

using namespace keltrin;
using hook_capture::TriggerInput;
using macro_engine::KeyCode;
using Kind = KeyCode::Kind;

// The US layout of the stand-in desktop with the input's changes; sends nothing.
class FuzzLayout final : public platform::InputSink {
 public:
  FuzzLayout(std::string_view changes, std::string_view input) : input_(input) {
    for (int c = 0; c < 256; ++c) scan_[c] = platform::standin::us_vk_key_scan(static_cast<char>(c));
    for (std::size_t i = 0; i + 3 <= changes.size(); i += 3) {
      const auto low = static_cast<unsigned char>(changes[i + 1]);
      const auto high = static_cast<unsigned char>(changes[i + 2]);
      scan_[static_cast<unsigned char>(changes[i])] = static_cast<std::int16_t>(low | (high << 8));
    }
  }

  std::uint32_t send_input(std::span<const platform::InputRecord>) override {
    fuzz::require(false, "reading a hotkey sends no input", input_);
    return 0;
  }
  std::uint32_t map_virtual_key(std::uint32_t vk) override { return platform::standin::us_scan_code(vk); }
  std::int16_t vk_key_scan(char c) override { return scan_[static_cast<unsigned char>(c)]; }

 private:
  std::string_view input_;
  std::array<std::int16_t, 256> scan_{};
};

// The key-number grammar: an optional "+", one or more ASCII digits, at most 255.
std::optional<unsigned> key_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return std::nullopt;
  }
  return value;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool payload_fits(KeyCode key) {
  switch (key.kind) {
    case Kind::Char:
      return key.payload < 0x80;
    case Kind::FunctionKey:
      return key.payload >= 1 && key.payload <= 24;
    case Kind::NumpadDigit:
      return key.payload <= 9;
    default:
      return key.payload == 0;
  }
}

void check_names(std::string_view text, std::string_view input) {
  const std::optional<KeyCode> key = macro_engine::parse_key_name(text);
  fuzz::require(macro_engine::parse_key_name(" " + std::string(text) + "\t") == key,
                "padding changes no key name", input);
  if (key) {
    fuzz::require(payload_fits(*key), "a key's payload fits its kind", input);
    fuzz::require(!macro_engine::debug_form(*key).empty(), "a key has a debug form", input);
  }
  const bool pressable = key && key->kind != Kind::PrintScreen && key->kind != Kind::NumLock;
  fuzz::require(macro_engine::resolve_key(text) == (pressable ? key : std::nullopt),
                "playback's key is the named one it can press", input);

  const auto number = macro_engine::parse_key_number(text);
  const std::optional<unsigned> expected = key_number(text);
  fuzz::require(number.has_value() == expected.has_value() && (!number || *number == *expected),
                "a key number reads as its grammar says", input);

  fuzz::require(macro_engine::parse_mouse_button(ascii_upper(text)) == macro_engine::parse_mouse_button(text),
                "a button name is read without regard to case", input);
}

std::optional<TriggerInput> piece_as_grammar_reads_it(std::string_view piece) {
  if (auto button = macro_engine::parse_mouse_button(piece)) return TriggerInput::of_mouse(*button);
  if (auto key = macro_engine::parse_key_name(piece)) return TriggerInput::of_key(*key);
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view text = input.substr(0, nul);
  FuzzLayout layout(nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1), input);

  check_names(text, input);

  std::vector<std::string_view> pieces;
  hook_capture::for_each_hotkey_piece(text, [&pieces](std::string_view piece) {
    pieces.push_back(piece);
    return true;
  });
  std::string joined;
  hook_capture::KeyCombo grammar;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    joined += (i == 0 ? "" : "+") + std::string(pieces[i]);
    fuzz::require(pieces[i].find('+') == std::string_view::npos, "a piece holds no \"+\"", input);
    const std::optional<TriggerInput> read = hook_capture::parse_hotkey_piece(pieces[i]);
    fuzz::require(read == piece_as_grammar_reads_it(pieces[i]),
                  "a piece is a button's name first, then a key's", input);
    if (read) grammar.push_back(*read);
    check_names(pieces[i], input);
  }
  fuzz::require(joined == text, "the pieces make up the text", input);
  fuzz::require(hook_capture::parse_hotkey_combo(text) == grammar, "the combination keeps the pieces read",
                input);

  const hook_capture::WatchedCombo watched = hook_capture::watched_combo(text, layout);
  if (text.empty()) {
    fuzz::require(watched.keys.empty() && !watched.unwatchable_piece, "the empty text watches nothing",
                  input);
    return 0;
  }
  hook_capture::KeyCombo one_by_one;
  std::optional<std::string> first_unwatchable;
  for (const std::string_view piece : pieces) {
    const hook_capture::WatchedCombo alone = hook_capture::watched_combo(piece, layout);
    if (piece.empty() || alone.unwatchable_piece) {
      fuzz::require(alone.keys.empty(), "an unwatchable piece watches nothing", input);
      first_unwatchable = std::string(piece);
      break;
    }
    fuzz::require(alone.keys.size() == 1, "a piece watches one element", input);
    const TriggerInput element = alone.keys[0];
    fuzz::require(hook_capture::hook_reports(element), "a watched element is one the hook reports", input);
    const std::optional<TriggerInput> read = hook_capture::parse_hotkey_piece(piece);
    fuzz::require(read.has_value(), "a watched piece names something", input);
    if (read->kind == TriggerInput::Kind::Mouse || read->key.kind != Kind::Char) {
      fuzz::require(element == *read, "a button or a named key is watched as named", input);
    } else {
      fuzz::require(element.kind == TriggerInput::Kind::Key, "a character is watched as a key", input);
    }
    one_by_one.push_back(element);
  }
  if (first_unwatchable) {
    fuzz::require(watched.keys.empty() && watched.unwatchable_piece == first_unwatchable,
                  "a text watches nothing from its first unwatchable piece, named as written", input);
  } else {
    fuzz::require(!watched.unwatchable_piece && watched.keys == one_by_one,
                  "a text watches what its pieces watch alone, in order", input);
  }
  return 0;
}
