#include "hook_capture/virtual_keys.h"

#include <algorithm>
#include <unordered_map>

#include "util/unicode.h"

namespace keltrin::hook_capture {
namespace {

using K = KeyCode::Kind;

std::optional<KeyCode> key_for_virtual_key(std::uint32_t vk) {
  if (vk >= 0x41 && vk <= 0x5A) return KeyCode::character(static_cast<char>('a' + (vk - 0x41)));
  if (vk >= 0x30 && vk <= 0x39) return KeyCode::character(static_cast<char>('0' + (vk - 0x30)));
  if (vk >= 0x70 && vk <= 0x87) return KeyCode::function_key(static_cast<std::uint8_t>(vk - 0x70 + 1));
  if (vk >= 0x60 && vk <= 0x69) return KeyCode::numpad_digit(static_cast<std::uint8_t>(vk - 0x60));
  switch (vk) {
    case 0xBC:
      return KeyCode::character(',');
    case 0xBE:
      return KeyCode::character('.');
    case 0xBF:
      return KeyCode::character('/');
    case 0xBA:
      return KeyCode::character(';');
    case 0xDE:
      return KeyCode::character('\'');
    case 0xDB:
      return KeyCode::character('[');
    case 0xDC:
      return KeyCode::character('\\');
    case 0xDD:
      return KeyCode::character(']');
    case 0xC0:
      return KeyCode::character('`');
    case 0xA0:
    case 0xA1:
      return KeyCode::of(K::Shift);
    case 0xA2:
    case 0xA3:
      return KeyCode::of(K::Control);
    case 0xA4:
    case 0xA5:
      return KeyCode::of(K::Alt);
    case 0x5B:
    case 0x5C:
      return KeyCode::of(K::Meta);
    case 0x08:
      return KeyCode::of(K::Backspace);
    case 0x09:
      return KeyCode::of(K::Tab);
    case 0x0D:
      return KeyCode::of(K::Enter);
    case 0x1B:
      return KeyCode::of(K::Escape);
    case 0x20:
      return KeyCode::of(K::Space);
    case 0x14:
      return KeyCode::of(K::CapsLock);
    case 0x90:
      return KeyCode::of(K::NumLock);
    case 0x21:
      return KeyCode::of(K::PageUp);
    case 0x22:
      return KeyCode::of(K::PageDown);
    case 0x23:
      return KeyCode::of(K::End);
    case 0x24:
      return KeyCode::of(K::Home);
    case 0x25:
      return KeyCode::of(K::ArrowLeft);
    case 0x26:
      return KeyCode::of(K::ArrowUp);
    case 0x27:
      return KeyCode::of(K::ArrowRight);
    case 0x28:
      return KeyCode::of(K::ArrowDown);
    case 0x2C:
      return KeyCode::of(K::PrintScreen);
    case 0x2D:
      return KeyCode::of(K::Insert);
    case 0x2E:
      return KeyCode::of(K::Delete);
    case 0x6A:
      return KeyCode::of(K::NumpadMultiply);
    case 0x6B:
      return KeyCode::of(K::NumpadAdd);
    case 0x6D:
      return KeyCode::of(K::NumpadSubtract);
    case 0x6E:
      return KeyCode::of(K::NumpadDecimal);
    case 0x6F:
      return KeyCode::of(K::NumpadDivide);
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<TriggerInput> trigger_input_for_virtual_key(std::uint32_t vk_code) {
  if (auto key = key_for_virtual_key(vk_code)) return TriggerInput::of_key(*key);
  return std::nullopt;
}

bool hook_reports(const TriggerInput& input) {
  // The hook maps all three buttons; only a key can be one it never reports.
  if (input.kind == TriggerInput::Kind::Mouse) return true;
  for (std::uint32_t vk = 0; vk <= 0xFF; ++vk) {
    if (trigger_input_for_virtual_key(vk) == input) return true;
  }
  return false;
}

namespace {

// The element as the hook reports it, or none when the hook never does.
std::optional<TriggerInput> as_reported(const TriggerInput& input, platform::InputSink& layout) {
  if (input.kind == TriggerInput::Kind::Key && input.key.kind == K::Char) {
    const std::int16_t scan = layout.vk_key_scan(input.key.as_char());
    const auto vk = static_cast<std::uint32_t>(static_cast<std::uint16_t>(scan) & 0xFF);
    if (scan == -1 || vk == 0) return std::nullopt;  // no key of this layout types it
    return trigger_input_for_virtual_key(vk);
  }
  if (!hook_reports(input)) return std::nullopt;
  return input;
}

// A piece that keeps a character outside plain ASCII once its blanks are trimmed. Key names are
// matched without regard to case by the full Unicode mapping, so the Kelvin sign in "bac\u212Aspace"
// would read as Backspace; the page folds ASCII letters only and refuses the text, and a hotkey the
// page cannot set must not be one the hook watches.
bool holds_non_ascii(std::string_view piece) {
  const std::string_view trimmed = util::trim_white_space(piece);
  return std::any_of(trimmed.begin(), trimmed.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

WatchedCombo watched_combo(std::string_view text, platform::InputSink& layout) {
  WatchedCombo watched;
  if (text.empty()) return watched;  // no hotkey at all, which is nothing to warn about
  // Each distinct element is looked up on the layout once, however often the text names it.
  std::unordered_map<TriggerInput, TriggerInput, TriggerInputHash> reported_as;
  const bool whole = for_each_hotkey_piece(text, [&](std::string_view piece) {
    const std::optional<TriggerInput> input =
        holds_non_ascii(piece) ? std::nullopt : parse_hotkey_piece(piece);
    if (!input) {
      watched.unwatchable_piece = std::string(piece);
      return false;
    }
    auto known = reported_as.find(*input);
    if (known == reported_as.end()) {
      const std::optional<TriggerInput> reported = as_reported(*input, layout);
      if (!reported) {
        watched.unwatchable_piece = std::string(piece);
        return false;
      }
      known = reported_as.emplace(*input, *reported).first;
    }
    watched.keys.push_back(known->second);
    return true;
  });
  if (!whole) watched.keys = KeyCombo{};
  return watched;
}

}  // namespace keltrin::hook_capture
