// The table of hotkey texts that the page's tests also read (ui/src/lib/hotkeyCases.json, embedded
// as the build found it), held to what the hook watches: each text's "watched" is whether
// watched_combo finds a key or button for every piece. The page refuses every text the core would
// not watch, so a change of the core's reading (its blanks, its case folding, a name) that the
// page's rule does not follow fails here or on the page's side. Its pairs say which two texts name
// the same keys, as the page tells a trigger that the arm/disarm hotkey would shadow.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "hook_capture/trigger_input.h"
#include "hook_capture/virtual_keys.h"
#include "json/reader.h"
#include "platform/input_sink.h"
#include "util/embedded_file.h"

namespace keltrin::embedded {
std::span<const util::EmbeddedFile> hotkey_cases();
}  // namespace keltrin::embedded

namespace keltrin::hook_capture::testing {
namespace {

// The rows under `member` of the table, each an object.
std::vector<json::Object> rows(const std::string& member) {
  const auto files = embedded::hotkey_cases();
  EXPECT_EQ(files.size(), 1u);
  if (files.empty()) return {};
  const auto parsed = json::parse_value(files[0].text());
  EXPECT_TRUE(parsed.has_value()) << parsed.error();
  if (!parsed || parsed->kind() != json::Kind::Object) return {};
  const auto& table = parsed->as_object();
  const auto it = table.find(member);
  EXPECT_TRUE(it != table.end() && it->second.kind() == json::Kind::Array) << member;
  if (it == table.end() || it->second.kind() != json::Kind::Array) return {};
  std::vector<json::Object> found;
  for (const auto& row : it->second.as_array()) {
    EXPECT_EQ(row.kind(), json::Kind::Object) << member;
    if (row.kind() == json::Kind::Object) found.push_back(row.as_object());
  }
  EXPECT_FALSE(found.empty()) << member;
  return found;
}

// The text member `name` of a row ("" with the failure said when it is missing).
std::string text_of(const json::Object& row, const std::string& name) {
  const auto it = row.find(name);
  EXPECT_TRUE(it != row.end() && it->second.kind() == json::Kind::String) << name;
  return it != row.end() && it->second.kind() == json::Kind::String ? it->second.as_string() : std::string();
}

bool flag_of(const json::Object& row, const std::string& name) {
  const auto it = row.find(name);
  EXPECT_TRUE(it != row.end() && it->second.kind() == json::Kind::Bool) << name;
  return it != row.end() && it->second.kind() == json::Kind::Bool && it->second.as_bool();
}

// Whether the hook watches every piece of `text`: some key or button for each, none refused.
bool watches(const std::string& text) {
  const WatchedCombo watched = watched_combo(text, platform::system_input_sink());
  return !watched.keys.empty() && !watched.unwatchable_piece.has_value();
}

TEST(HotkeyCases, EachTextIsWatchedExactlyWhenTheTableSaysSo) {
  for (const json::Object& row : rows("texts")) {
    const std::string text = text_of(row, "text");
    EXPECT_EQ(watches(text), flag_of(row, "watched")) << "\"" << text << "\"";
  }
}

// The keys and buttons the hook watches for `text`, each once.
std::unordered_set<TriggerInput> watched_set(const std::string& text) {
  const WatchedCombo watched = watched_combo(text, platform::system_input_sink());
  EXPECT_FALSE(watched.keys.empty()) << "\"" << text << "\" is watched";
  return {watched.keys.begin(), watched.keys.end()};
}

TEST(HotkeyCases, EachPairNamesTheSameKeysExactlyWhenTheTableSaysSo) {
  for (const json::Object& row : rows("sameKeys")) {
    const std::string a = text_of(row, "a");
    const std::string b = text_of(row, "b");
    EXPECT_EQ(watched_set(a) == watched_set(b), flag_of(row, "same"))
        << "\"" << a << "\" and \"" << b << "\"";
  }
}

}  // namespace
}  // namespace keltrin::hook_capture::testing
