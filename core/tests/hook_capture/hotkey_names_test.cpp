// The page's list of every hotkey name it can record or offer (ui/src/lib/hotkeyNames.json, embedded
// as the build found it), held to the core: each name is one element of the hotkey grammar that the
// hook watches, and pressing its key or button through the hook fires a trigger of that name alone.
// A name the page adds that the core cannot watch, or a key the hook stops reporting, fails here.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hook_capture/trigger_input.h"
#include "hook_capture/virtual_keys.h"
#include "json/reader.h"
#include "platform/input_sink.h"
#include "support/hook_world.h"
#include "util/embedded_file.h"

namespace keltrin::embedded {
std::span<const util::EmbeddedFile> hotkey_names();
}  // namespace keltrin::embedded

namespace keltrin::hook_capture::testing {
namespace {

using platform::MouseHookButton;

// The names under `member` of the page's list.
std::vector<std::string> page_names(const std::string& member) {
  const auto files = embedded::hotkey_names();
  EXPECT_EQ(files.size(), 1u);
  if (files.empty()) return {};
  const auto parsed = json::parse_value(files[0].text());
  EXPECT_TRUE(parsed.has_value()) << parsed.error();
  if (!parsed || parsed->kind() != json::Kind::Object) return {};
  const auto& object = parsed->as_object();
  const auto it = object.find(member);
  EXPECT_TRUE(it != object.end() && it->second.kind() == json::Kind::Array) << member;
  if (it == object.end() || it->second.kind() != json::Kind::Array) return {};
  std::vector<std::string> names;
  for (const auto& name : it->second.as_array()) {
    EXPECT_EQ(name.kind(), json::Kind::String) << member;
    if (name.kind() == json::Kind::String) names.push_back(name.as_string());
  }
  EXPECT_FALSE(names.empty()) << member;
  return names;
}

// The one element the hook watches for `name`, or none (with the failure said).
std::optional<TriggerInput> watched_element(const std::string& name) {
  const KeyCombo grammar = parse_hotkey_combo(name);
  EXPECT_EQ(grammar.size(), 1u) << "\"" << name << "\" is not one element of the hotkey grammar";
  const WatchedCombo watched = watched_combo(name, platform::system_input_sink());
  EXPECT_EQ(watched.unwatchable_piece, std::nullopt) << "the hook cannot watch \"" << name << "\"";
  EXPECT_EQ(watched.keys.size(), 1u) << name;
  if (grammar.size() != 1 || watched.keys.size() != 1) return std::nullopt;
  return watched.keys[0];
}

// The Starts a one_shot trigger of `name` alone sends when `press` happens at 10 ms.
std::vector<Command> starts_on(const std::string& name, Step press) {
  HookWorld world;
  Arming arming;
  arming.mode = records::TriggerMode::one_shot;
  arming.trigger = name;
  world.arm(arming);
  world.cycle();  // the reload's Stop
  world.clear_commands();
  world.schedule(std::move(press));
  world.run_until(ms(30));
  return world.commands();
}

TEST(HotkeyNames, EveryMouseNameIsAButtonTheHookReports) {
  for (const std::string& name : page_names("mouse")) {
    const auto element = watched_element(name);
    if (!element) continue;
    ASSERT_EQ(element->kind, TriggerInput::Kind::Mouse) << "\"" << name << "\" is not read as a mouse button";
    const MouseHookButton button = element->button == MouseButton::Left    ? MouseHookButton::Left
                                   : element->button == MouseButton::Right ? MouseHookButton::Right
                                                                           : MouseHookButton::Middle;
    EXPECT_EQ(starts_on(name, mouse_down(10, button)), std::vector<Command>{start(10, 1)}) << name;
  }
}

TEST(HotkeyNames, EveryKeyNameIsAKeyTheHookReports) {
  for (const std::string& name : page_names("keys")) {
    const auto element = watched_element(name);
    if (!element) continue;
    ASSERT_EQ(element->kind, TriggerInput::Kind::Key) << "\"" << name << "\" is not read as a key";
    std::optional<std::uint32_t> vk;
    for (std::uint32_t code = 0; code <= 0xFF && !vk; ++code) {
      if (trigger_input_for_virtual_key(code) == element) vk = code;
    }
    if (!vk) {
      ADD_FAILURE() << "no virtual key of the hook gives " << debug_form(*element) << " for \"" << name
                    << "\"";
      continue;
    }
    EXPECT_EQ(starts_on(name, down(10, *vk)), std::vector<Command>{start(10, 1)}) << name;
  }
}

}  // namespace
}  // namespace keltrin::hook_capture::testing
