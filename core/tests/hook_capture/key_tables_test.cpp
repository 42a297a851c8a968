// The hook's table of virtual keys (what a code the hook reports stands for) and the injector's (the
// code a played key is sent as) are written apart; here they are held together. Every key both of
// them name has the same code on both sides, and every key that is not so is listed below with the
// reason, so that a change to either table shows here, a change that mends a difference included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hook_capture/trigger_input.h"
#include "hook_capture/virtual_keys.h"
#include "macro_engine/input.h"
#include "platform/input_sink.h"

namespace keltrin::hook_capture {
namespace {

using K = KeyCode::Kind;

// Every key but `Char`, whose code comes from the keyboard layout on both sides (checked below).
std::vector<KeyCode> keys_without_char() {
  std::vector<KeyCode> keys;
  for (int kind = static_cast<int>(K::Enter); kind <= static_cast<int>(K::NumLock); ++kind) {
    const auto k = static_cast<K>(kind);
    if (k == K::FunctionKey) {
      for (std::uint8_t n = 1; n <= 24; ++n) keys.push_back(KeyCode::function_key(n));
    } else if (k == K::NumpadDigit) {
      for (std::uint8_t d = 0; d <= 9; ++d) keys.push_back(KeyCode::numpad_digit(d));
    } else {
      keys.push_back(KeyCode::of(k));
    }
  }
  return keys;
}

// The codes the hook reports `key` for.
std::set<std::uint32_t> hook_codes(KeyCode key) {
  std::set<std::uint32_t> codes;
  for (std::uint32_t vk = 0; vk <= 0xFF; ++vk) {
    if (trigger_input_for_virtual_key(vk) == TriggerInput::of_key(key)) codes.insert(vk);
  }
  return codes;
}

TEST(KeyTables, EveryKeyBothNameHasOneCodeAndTheOthersAreListed) {
  // Keys the injector sends by no code of its table: Insert always goes through the fallback input,
  // and playback cannot press the other two, which still serve in triggers.
  const std::vector<KeyCode> only_hook = {KeyCode::of(K::Insert), KeyCode::of(K::PrintScreen),
                                          KeyCode::of(K::NumLock)};
  // The injector sends the generic modifier, whose scan code is the left-hand key's; the low-level
  // hook reports the left- and right-hand codes instead, and never the generic one.
  const std::map<K, std::pair<std::uint16_t, std::set<std::uint32_t>>> generic_modifiers = {
      {K::Shift, {16, {0xA0, 0xA1}}}, {K::Control, {17, {0xA2, 0xA3}}}, {K::Alt, {18, {0xA4, 0xA5}}}};

  for (const KeyCode key : keys_without_char()) {
    const std::set<std::uint32_t> hook = hook_codes(key);
    const std::uint16_t injector = macro_engine::virtual_key_of(key).vk;
    const std::string name = macro_engine::debug_form(key);
    if (std::ranges::find(only_hook, key) != only_hook.end()) {
      EXPECT_EQ(injector, 0) << name << " is listed as the hook's alone, but the injector sends it as "
                             << injector;
      EXPECT_FALSE(hook.empty()) << name << " is listed as the hook's alone, but the hook does not report it";
    } else if (const auto it = generic_modifiers.find(key.kind); it != generic_modifiers.end()) {
      EXPECT_EQ(injector, it->second.first) << name;
      EXPECT_EQ(hook, it->second.second) << name;
    } else {
      EXPECT_FALSE(hook.empty()) << name << " is sent as " << injector << " but the hook never reports it";
      EXPECT_TRUE(hook.contains(injector))
          << name << ": the injector sends " << injector << ", the hook reports it for other codes";
    }
  }
  // The Windows key: the left one is sent; the hook reports both.
  EXPECT_EQ(hook_codes(KeyCode::of(K::Meta)), (std::set<std::uint32_t>{0x5B, 0x5C}));
}

TEST(KeyTables, TheHooksOtherCodesAreNoKeyOrTheCharactersTheLayoutTypesOnThem) {
  // A character is sent on the key VkKeyScanA gives for it; the hook names that key by the
  // character its table gives, which must be a character that key types, on the same code.
  platform::InputSink& layout = platform::system_input_sink();
  for (std::uint32_t vk = 0; vk <= 0xFF; ++vk) {
    const auto input = trigger_input_for_virtual_key(vk);
    if (!input || input->key.kind != K::Char) continue;
    const std::int16_t scan = layout.vk_key_scan(input->key.as_char());
    EXPECT_EQ(static_cast<std::uint16_t>(scan) & 0xFF, vk)
        << "the hook names code " << vk << " " << debug_form(*input) << ", which the layout types elsewhere";
  }
  // The keys the injector can type and the hook never reports: a trigger cannot name them.
  for (const char c : std::string("-=_+")) {
    const std::int16_t scan = layout.vk_key_scan(c);
    EXPECT_FALSE(trigger_input_for_virtual_key(static_cast<std::uint16_t>(scan) & 0xFF)) << c;
  }
}

}  // namespace
}  // namespace keltrin::hook_capture
