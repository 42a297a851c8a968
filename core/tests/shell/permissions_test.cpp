/*
 * Tests the shell's permission layer against the grant it ships and against small hand-written
 * catalogues. Most tests read one permission set, resolved once from the embedded
 * `permissions.conf` against the shell's catalogue. They ask it which plugin commands pass for a
 * given window label and page origin, and which errors name the refusals. The remaining tests feed
 * `resolve_permissions` their own catalogue and grant texts to pin down expansion, denial, unknown
 * names and malformed input. A final test covers window-label glob patterns.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "shell/app_config.h"
#include "shell/permissions.h"

namespace keltrin::shell {
namespace {

// Resolved on first call through a function-local static, so every test shares one set. A missing
// file or failed resolution is reported as a non-fatal failure in whichever test ran first, and
// the set stays empty, so later tests fail on their own checks instead of crashing.
const PermissionSet& granted() {
  static const PermissionSet set = [] {
    const auto* grant = find_file(embedded::config_files(), "permissions.conf");
    EXPECT_NE(grant, nullptr);
    auto resolved = resolve_permissions(permission_catalogue(), grant ? grant->text() : "");
    EXPECT_TRUE(resolved) << resolved.error();
    return resolved ? *resolved : PermissionSet{};
  }();
  return set;
}

TEST(Permissions, TheGrantResolvesTo98EntriesForWindowMainOnLocalPages) {
  std::map<std::string, int> per_group;
  for (const auto& entry : granted().entries()) {
    ++per_group[entry.plugin];
    EXPECT_EQ(entry.windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(entry.local_only);
  }
  // The expected per-group counts below sum to 98, so changing the grant means updating both this
  // total and that map.
  EXPECT_EQ(granted().entries().size(), 98u);
  const std::map<std::string, int> expected = {{"app", 7},    {"event", 4}, {"image", 5},   {"menu", 22},
                                               {"opener", 2}, {"path", 8},  {"process", 2}, {"resources", 1},
                                               {"shell", 1},  {"tray", 11}, {"updater", 4}, {"webview", 4},
                                               {"window", 27}};
  EXPECT_EQ(per_group, expected);
  // Only the opener group carries a URL scope; an empty scope for shell is checked separately.
  EXPECT_EQ(granted().scope("opener"),
            (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(granted().scope("shell").empty());
}

TEST(Permissions, ThePagesOwnOperationsPassFromMain) {
  const std::pair<const char*, const char*> allowed[] = {
      {"event", "listen"},
      {"event", "unlisten"},
      {"window", "set_title"},
      {"window", "inner_size"},
      {"window", "internal_toggle_maximize"},
      {"updater", "check"},
      {"updater", "download_and_install"},
      {"shell", "open"},
      {"process", "restart"},
      {"opener", "open_url"},
  };
  for (const auto& [plugin, command] : allowed) {
    // "main" and `true` match every entry's window and local-page condition, so only the command
    // itself is being tested here.
    auto checked = granted().check(plugin, command, "main", true);
    EXPECT_TRUE(checked) << plugin << "|" << command << ": " << checked.error();
  }
}

TEST(Permissions, EverythingOutsideTheGrantIsRefused) {
  // Each error text shows why a call was refused. Plugin names are case-sensitive ("Updater"), the
  // label must match whole ("main2" fails), and a remote page fails even for a granted command.
  const struct {
    const char *plugin, *command, *label;
    bool local;
    const char* error;
  } refused[] = {
      {"shell", "execute", "main", true, "plugin:shell|execute is not allowed"},
      {"shell", "spawn", "main", true, "plugin:shell|spawn is not allowed"},
      {"shell", "kill", "main", true, "plugin:shell|kill is not allowed"},
      {"window", "create", "main", true, "plugin:window|create is not allowed"},
      {"window", "close", "main", true, "plugin:window|close is not allowed"},
      {"window", "set_size", "main", true, "plugin:window|set_size is not allowed"},
      {"webview", "create_webview", "main", true, "plugin:webview|create_webview is not allowed"},
      {"opener", "open_path", "main", true, "plugin:opener|open_path is not allowed"},
      {"fs", "read_file", "main", true, "plugin:fs|read_file is not allowed"},
      {"Updater", "check", "main", true, "plugin:Updater|check is not allowed"},
      {"updater", "check", "other", true, "plugin:updater|check is not allowed in window `other`"},
      {"updater", "check", "main2", true, "plugin:updater|check is not allowed in window `main2`"},
      {"updater", "check", "main", false, "plugin:updater|check is not allowed from a remote page"},
  };
  for (const auto& c : refused) {
    auto checked = granted().check(c.plugin, c.command, c.label, c.local);
    ASSERT_FALSE(checked) << c.plugin << "|" << c.command;
    EXPECT_EQ(checked.error(), c.error);
  }
}

TEST(Permissions, EveryWindowSetterButTheTitleIsRefused) {
  // Read the window group's commands from the shell's own catalogue, so a setter added there later is
  // covered too.
  std::vector<std::string> setters;
  bool in_window = false;
  for (const auto& words : significant_lines(permission_catalogue())) {
    // Every bracketed line resets the flag, which stays true only for a two-word header ending in
    // "window]". A `commands` line is then read word by word, with non-command words dropped by
    // the `set_` prefix filter.
    if (words.front().starts_with('[')) in_window = words.size() == 2 && words[1] == "window]";
    if (in_window && words.front() == "commands")
      for (const auto& command : words)
        if (command.starts_with("set_")) setters.push_back(command);
  }
  // Guards against the parse finding nothing, which would let the loop below pass without checking
  // anything.
  ASSERT_GT(setters.size(), 10u);
  for (const auto& setter : setters)
    EXPECT_EQ(granted().check("window", setter, "main", true).has_value(), setter == "set_title") << setter;
}

// One core section and one plugin section, each with its own default set, so the cases can tell
// `core:` names from plugin names.
constexpr std::string_view kCatalogue = R"(
[core window]
commands = title set_title close
default = title
[plugin updater]
commands = check install
default = check install
)";

TEST(Permissions, ResolvingGrantsDeniesAndRejectsUnknownNames) {
  const struct {
    std::string_view permissions;
    std::vector<std::string> entries;  // "plugin|command", or the error text
    bool ok;
  } cases[] = {
      {"core:default", {"window|title"}, true},
      {"core:window:allow-set-title updater:default",
       {"updater|check", "updater|install", "window|set_title"},
       true},
      {"updater:default updater:deny-install", {"updater|check"}, true},
      {"core:window:default core:window:default", {"window|title"}, true},
      {"updater:allow-uninstall", {"grant: unknown permission `updater:allow-uninstall`"}, false},
      {"window:default", {"grant: unknown permission `window:default`"}, false},
      {"core:updater:default", {"grant: unknown permission `core:updater:default`"}, false},
      {"default", {"grant: unknown permission `default`"}, false},
  };
  for (const auto& c : cases) {
    // A grant needs all three keys; only the permissions line varies between cases.
    const auto grant = "windows = main\nlocal = true\npermissions = " + std::string(c.permissions) + "\n";
    auto resolved = resolve_permissions(kCatalogue, grant);
    ASSERT_EQ(resolved.has_value(), c.ok) << c.permissions;
    std::vector<std::string> got;
    if (resolved) {
      for (const auto& entry : resolved->entries()) got.push_back(entry.plugin + "|" + entry.command);
    } else {
      got.push_back(resolved.error());
    }
    EXPECT_EQ(got, c.entries) << c.permissions;
  }
}

TEST(Permissions, MalformedCatalogueOrGrantIsAnError) {
  const std::string good_grant = "windows = main\nlocal = true\npermissions = core:default\n";
  // `default` names a command with no `commands` line to define it.
  EXPECT_FALSE(resolve_permissions("[core x]\ndefault = a\n", good_grant));  // default names no command
  EXPECT_FALSE(resolve_permissions("[thing x]\n", good_grant));
  EXPECT_FALSE(resolve_permissions("commands = a\n", good_grant));  // outside a section
  // The grant leaves out the `local` key.
  EXPECT_FALSE(resolve_permissions(kCatalogue, "windows = main\npermissions = core:default\n"));
  EXPECT_FALSE(
      resolve_permissions(kCatalogue, "windows = main\nlocal = maybe\npermissions = core:default\n"));
}

TEST(Permissions, WindowLabelPatterns) {
  const struct {
    const char *pattern, *label;
    bool matches;
  } cases[] = {{"main", "main", true},   {"main", "Main", false}, {"main", "main2", false},
               {"main", "", false},      {"*", "", true},         {"*", "any", true},
               {"m*n", "main", true},    {"m*n", "mainx", false}, {"*-*", "a-b-c", true},
               {"a*b*c", "abbbc", true}, {"a*b*c", "acb", false}};
  for (const auto& c : cases)
    EXPECT_EQ(label_matches(c.pattern, c.label), c.matches) << c.pattern << " " << c.label;
}

}  // namespace
}  // namespace keltrin::shell
