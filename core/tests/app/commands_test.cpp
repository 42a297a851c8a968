// The command dispatcher and every command, through the real shell router and run time, on a real
// SQLite file in a temporary directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app_shell.h"
#include "database/connection.h"
#include "hook_capture/active_macro.h"
#include "json/reader.h"
#include "json/writer.h"
#include "logging/log.h"
#include "macro_engine/safety.h"
#include "records/script.h"
#include "repository/script_repository.h"

namespace keltrin::app {
namespace {

using testing::AppShell;
using testing::error;
using testing::ok;
using testing::ReplyText;

// The log target of the command code; messages_at counts only events with it.
constexpr const char* kLib = "keltrin_lib";

// A script with every optional member set; meta's members are out of name order, so the written
// form shows them sorted.
const char* kScript =
    R"({"id":"s1","name":"First","description":"d","actions":[{"_id":"a1","type":"Delay","data":5},)"
    R"({"_id":"a2","type":"KeyPress","data":"a"}],"loop_count":3,"trigger_mode":"one_shot",)"
    R"("trigger_hotkey":"F8","folder":"Work","meta":{"b":1,"a":[true,null]}})";
// kScript as the page receives it: members in declaration order, meta's members sorted by name.
const char* kScriptWritten =
    R"({"id":"s1","name":"First","description":"d","actions":[{"_id":"a1","type":"Delay","data":5},)"
    R"({"_id":"a2","type":"KeyPress","data":"a"}],"loop_count":3,"trigger_mode":"one_shot",)"
    R"("trigger_hotkey":"F8","folder":"Work","meta":{"a":[true,null],"b":1}})";
// A profile whose get_profile reply is this exact text and whose metadata is what list_profiles
// replies.
const char* kProfile =
    R"({"metadata":{"id":"p1","name":"Profile","version":2,"revision_id":"r1","last_synced_at":7},)"
    R"("script":{"name":"m","actions":[{"type":"KeyPress","data":"a"}],"loop_count":1,"trigger_mode":"one_shot"}})";
// A one-action macro, which set_active_macro can arm.
const char* kMacro =
    R"({"name":"m","actions":[{"type":"KeyPress","data":"a"}],"loop_count":1,"trigger_mode":"hold_loop"})";

// The messages at one level from the command code's target, in capture order; events from other
// targets are left out so other logging cannot upset the comparisons.
std::vector<std::string> messages_at(const logging::CaptureSink& sink, logging::Level level) {
  std::vector<std::string> out;
  for (const auto& e : sink.events())
    if (e.target == kLib && e.level == level) out.push_back(e.message);
  return out;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// ping ignores its arguments. Command names match case by case, so "Ping" is unknown.
// replied_at_once shows that a sync command replies during delivery.
TEST(SyncCommands, RepliesAtOnce) {
  AppShell shell;
  EXPECT_EQ(shell.call("ping", R"({"x":1})"), ok("\"pong\""));
  EXPECT_EQ(shell.call("get_permissions_state"), ok(R"({"input_monitoring":true,"accessibility":true})"));
  EXPECT_EQ(shell.call("Ping"), error("Command Ping not found"));
  EXPECT_TRUE(shell.replied_at_once("ping"));
}

// The sink is made after the shell, so it sees only the call's own event: one line nested in an
// info-level span named after the command.
TEST(SyncCommands, PingLogsInsideItsSpan) {
  AppShell shell;
  logging::CaptureSink sink;
  shell.call("ping");
  auto events = sink.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, "ping command invoked");
  ASSERT_EQ(events[0].spans.size(), 1u);
  EXPECT_EQ(events[0].spans[0].name, "ping");
  EXPECT_EQ(events[0].spans[0].level, logging::Level::Info);
}

// restart_app never calls its reply callback; the front end's restart counter shows it acted.
TEST(SyncCommands, RestartAppRestartsWithoutReplying) {
  AppShell shell;
  EXPECT_FALSE(shell.replied_at_once("restart_app"));
  EXPECT_EQ(shell.front_end.restarts.load(), 1);
}

// The reply is null, and the new settings are read back from the process-wide safety_settings
// store.
TEST(SyncCommands, UpdateSafetySettingsReplacesTheSettings) {
  AppShell shell;
  EXPECT_EQ(shell.call("update_safety_settings",
                       R"({"settings":{"max_actions_per_second":20,"emergency_kill_switch_enabled":false,)"
                       R"("target_app_allowlist":["notepad.exe"]}})"),
            ok("null"));
  auto stored = macro_engine::safety_settings().read();
  EXPECT_EQ(stored->max_actions_per_second, 20u);
  EXPECT_FALSE(stored->emergency_kill_switch_enabled);
  EXPECT_EQ(stored->target_app_allowlist, std::vector<std::string>{"notepad.exe"});
}

// Every call raises the generation by exactly one, whatever the outcome. armed is true only when
// active is true, the script has an action and the combo is a known hotkey. The last case repeats
// the first to show arming again after a refusal.
TEST(SyncCommands, SetActiveMacroStoresANewGenerationEveryCall) {
  struct Case {
    bool active;
    bool with_action;
    const char* combo;
    bool armed;
  };
  const Case cases[] = {
      {true, true, "F9", true},   {true, false, "F9", false}, {false, true, "F9", false},
      {true, true, "foo", false}, {true, true, "F9", true},
  };
  AppShell shell;
  for (const Case& c : cases) {
    // Read before each call: the store is process-wide and other tests raise its generation too.
    const std::uint64_t before = hook_capture::active_macro().read().generation;
    // An empty action list stays unarmed even when active.
    const std::string macro = c.with_action ? kMacro : R"({"name":"m","actions":[],"loop_count":1})";
    const std::string args = std::string(R"({"script":)") + macro + R"(,"active":)" +
                             (c.active ? "true" : "false") + R"(,"combo":")" + c.combo +
                             R"(","toggleHotkey":"F10"})";
    EXPECT_EQ(shell.call("set_active_macro", args), ok("null")) << args;
    const auto binding = hook_capture::active_macro().read();
    EXPECT_EQ(binding.generation, before + 1) << args;
    EXPECT_EQ(binding.armed, c.armed) << args;
  }
}

#ifndef _WIN32
// Both hotkeys reach the hook as the keys that type their characters on the (US) stand-in layout.
TEST(SyncCommands, SetActiveMacroStoresRecordedCharactersAsTheirKeys) {
  using hook_capture::TriggerInput;
  using K = macro_engine::KeyCode::Kind;
  AppShell shell;
  EXPECT_EQ(shell.call("set_active_macro",
                       std::string(R"({"script":)") + kMacro +
                           R"(,"active":true,"combo":"shift+!","toggleHotkey":"Ctrl+Shift+?"})"),
            ok("null"));
  const auto binding = hook_capture::active_macro().read();
  const auto shift = TriggerInput::of_key(macro_engine::KeyCode::of(K::Shift));
  // The trigger keeps the order written, Shift before the character key; the toggle keeps Control
  // before Shift.
  EXPECT_EQ(binding.trigger_keys,
            (hook_capture::KeyCombo{shift, TriggerInput::of_key(macro_engine::KeyCode::character('1'))}));
  EXPECT_EQ(binding.toggle_keys,
            (hook_capture::KeyCombo{TriggerInput::of_key(macro_engine::KeyCode::of(K::Control)), shift,
                                    TriggerInput::of_key(macro_engine::KeyCode::character('/'))}));
  EXPECT_TRUE(binding.armed);
}
#endif

// A refused argument ends the call before anything happens: no span, no log line, no change.
TEST(Commands, RefusedArgumentsChangeNothing) {
  struct Case {
    const char* command;
    const char* args;
    const char* reply;
  };
  const std::string macro = kMacro;
  // active is sent as the string "true", so the refusal is a type error rather than a missing key.
  const std::string active_text = R"({"script":)" + macro + R"(,"active":"true","combo":"F9"})";
  const std::string combo_number = R"({"script":)" + macro + R"(,"active":true,"combo":5})";
  const std::string no_toggle = R"({"script":)" + macro + R"(,"active":true,"combo":"F9"})";
  // Each reply names the argument by the key the page sends (camelCase, as toggleHotkey and
  // oldName show), then gives the reason; a missing key and a wrong type give different reasons.
  // For update_safety_settings the reason is a field missing inside settings.
  const Case cases[] = {
      {"set_active_macro", "{}",
       "invalid args `script` for command `set_active_macro`: command set_active_macro missing required key "
       "script"},
      {"set_active_macro", active_text.c_str(),
       "invalid args `active` for command `set_active_macro`: invalid type: string \"true\", expected a "
       "boolean"},
      {"set_active_macro", combo_number.c_str(),
       "invalid args `combo` for command `set_active_macro`: invalid type: integer `5`, expected a string"},
      {"set_active_macro", no_toggle.c_str(),
       "invalid args `toggleHotkey` for command `set_active_macro`: command set_active_macro missing "
       "required key "
       "toggleHotkey"},
      {"update_safety_settings",
       R"({"settings":{"max_actions_per_second":0,"emergency_kill_switch_enabled":true}})",
       "invalid args `settings` for command `update_safety_settings`: missing field `target_app_allowlist`"},
      {"delete_folder", "{}",
       "invalid args `name` for command `delete_folder`: command delete_folder missing required key name"},
      {"rename_folder", R"({"old_name":"Work","new_name":"b"})",
       "invalid args `oldName` for command `rename_folder`: command rename_folder missing required key "
       "oldName"},
      {"get_script", R"({"id":5})",
       "invalid args `id` for command `get_script`: invalid type: integer `5`, expected a string"},
      {"save_folder", R"({"name":null})",
       "invalid args `name` for command `save_folder`: invalid type: null, expected a string"},
      {"delete_script", "[]",
       "invalid args `id` for command `delete_script`: command delete_script missing required key id"},
  };
  AppShell shell;
  shell.open_database();
  // A saved script and its folder give the refused calls something to change; library is the
  // listing compared at the end.
  ASSERT_EQ(shell.call("save_script", std::string(R"({"script":)") + kScript + "}"), ok("null"));
  const ReplyText library = shell.call("list_scripts");
  for (const Case& c : cases) {
    // The sink is fresh for each case, so an empty sink means the refused call logged nothing at
    // all.
    const std::uint64_t generation = hook_capture::active_macro().read().generation;
    logging::CaptureSink sink;
    EXPECT_EQ(shell.call(c.command, c.args), error(c.reply)) << c.command << " " << c.args;
    EXPECT_TRUE(sink.events().empty()) << c.command << " " << c.args;
    EXPECT_EQ(hook_capture::active_macro().read().generation, generation);
  }
  // After all the refusals, including those of delete_folder and rename_folder, the scripts and
  // folders are as they were.
  EXPECT_EQ(shell.call("list_scripts"), library);
  EXPECT_EQ(shell.call("list_folders"), ok(R"(["Work"])"));
}

// A database command with valid arguments, and the name of the repository getter whose error line
// it logs.
struct DatabaseCommandCase {
  const char* command;
  std::string args;
  const char* getter;
};

// Every database command; the script commands go through get_script_repo and the profile commands
// through get_repo.
std::vector<DatabaseCommandCase> database_commands() {
  return {
      {"list_scripts", "{}", "get_script_repo"},
      {"list_scripts_binary", "{}", "get_script_repo"},
      {"get_script", R"({"id":"s1"})", "get_script_repo"},
      {"save_script", std::string(R"({"script":)") + kScript + "}", "get_script_repo"},
      {"delete_script", R"({"id":"s1"})", "get_script_repo"},
      {"list_folders", "{}", "get_script_repo"},
      {"save_folder", R"({"name":"A"})", "get_script_repo"},
      {"delete_folder", R"({"name":"A"})", "get_script_repo"},
      {"rename_folder", R"({"oldName":"A","newName":"B"})", "get_script_repo"},
      {"list_profiles", "{}", "get_repo"},
      {"get_profile", R"({"id":"p1"})", "get_repo"},
      {"save_profile", std::string(R"({"profile":)") + kProfile + "}", "get_repo"},
      {"delete_profile", R"({"id":"p1"})", "get_repo"},
  };
}

// Without open_database, each command's getter logs exactly one error naming itself, and the call
// replies with a fixed text.
TEST(DatabaseCommands, WithoutADatabaseEveryCommandAnswersNotInitialized) {
  AppShell shell;
  for (const auto& c : database_commands()) {
    logging::CaptureSink sink;
    EXPECT_EQ(shell.call(c.command, c.args), error("Database not initialized")) << c.command;
    const auto errors = messages_at(sink, logging::Level::Error);
    EXPECT_EQ(errors,
              std::vector<std::string>{std::string(c.getter) + " ERROR: Database not found in app state"})
        << c.command;
  }
}

TEST(DatabaseCommands, LibraryRoundTrip) {
  AppShell shell;
  shell.open_database();
  const std::string script = kScriptWritten;
  const std::string profile = kProfile;
  struct Step {
    const char* command;
    std::string args;
    ReplyText reply;
  };
  // The steps run in order on one library, each reply depending on the steps before. Saving
  // kScript creates the folder Work, so the folders then read B and Work; renaming Work onto the
  // existing B is refused; deleting a script twice succeeds both times; list_profiles replies only
  // the metadata.
  const Step steps[] = {
      {"list_scripts", "{}", ok("[]")},
      {"list_scripts_binary", "{}", ok("[0]")},
      {"list_folders", "{}", ok("[]")},
      {"list_profiles", "{}", ok("[]")},
      {"save_script", std::string(R"({"script":)") + kScript + "}", ok("null")},
      {"get_script", R"({"id":"s1"})", ok(script)},
      {"list_scripts", "{}", ok("[" + script + "]")},
      {"get_script", R"({"id":"nope"})", error("Query returned no rows")},
      {"save_folder", R"({"name":"B"})", ok("null")},
      {"list_folders", "{}", ok(R"(["B","Work"])")},
      {"rename_folder", R"({"oldName":"Work","newName":"B"})", error("Folder 'B' already exists")},
      {"rename_folder", R"({"oldName":"Work","newName":"C"})", ok("null")},
      {"delete_folder", R"({"name":"B"})", ok("null")},
      {"list_folders", "{}", ok(R"(["C"])")},
      {"delete_script", R"({"id":"s1"})", ok("null")},
      {"delete_script", R"({"id":"s1"})", ok("null")},
      {"list_scripts", "{}", ok("[]")},
      {"save_profile", std::string(R"({"profile":)") + kProfile + "}", ok("null")},
      {"get_profile", R"({"id":"p1"})", ok(profile)},
      {"list_profiles", "{}",
       ok(R"([{"id":"p1","name":"Profile","version":2,"revision_id":"r1","last_synced_at":7}])")},
      {"delete_profile", R"({"id":"p1"})", ok("null")},
      {"list_profiles", "{}", ok("[]")},
  };
  for (const Step& step : steps)
    EXPECT_EQ(shell.call(step.command, step.args), step.reply) << step.command << " " << step.args;
}

// A single script with no actions and a loop count of 300; the reply is its exact binary encoding,
// compared byte for byte as JSON numbers.
TEST(DatabaseCommands, BinaryListIsAnArrayOfByteNumbers) {
  AppShell shell;
  shell.open_database();
  ASSERT_EQ(shell.call("save_script", R"({"script":{"id":"a","name":"b","actions":[],"loop_count":300,)"
                                      R"("trigger_mode":"one_shot"}})"),
            ok("null"));
  EXPECT_EQ(shell.call("list_scripts_binary"),
            ok("[1,1,97,1,98,0,251,44,1,8,111,110,101,95,115,104,111,116]"));
}

// A library of 300 scripts (more than one count byte in the binary form) of varied members, texts
// that need escapes and actions of every kind, as the repository stores them.
void fill_varied_library(AppShell& shell) {
  // Fills the library through the repository rather than the commands, so the listing commands are
  // the only thing under test.
  const auto db = shell.app().state<database::Database>();
  ASSERT_TRUE(db);
  repository::ScriptRepo repo(*db);
  // One action of each kind, with extreme numbers (the largest uint64 delay, tiny and huge floats)
  // and texts that need escapes.
  const records::ActionInner kinds[] = {
      {records::Delay{18446744073709551615ull}},
      {records::KeyDown{"ctrl"}},
      {records::KeyUp{"ctrl"}},
      {records::KeyPress{"\""}},
      {records::MouseMoveRelative{-3.5, 1e-7, 0}},
      {records::MouseMoveAbsolute{100.5, 1e17, 10}},
      {records::MouseClick{"left"}},
      {records::MouseDoubleClick{"right"}},
      {records::MouseHold{"middle"}},
      {records::MouseRelease{"middle"}},
      {records::MouseScroll{"Down"}},
      {records::Comment{"tab\there"}},
      {records::SkipPoint{}},
  };
  // The moduli vary which optional members are set from script to script. i % 14 gives 0 to 13
  // actions, taken from kinds in order, so k stays below 13, within the array.
  for (int i = 0; i < 300; ++i) {
    records::Script s;
    s.id = "s" + std::to_string(i);
    s.name = i % 7 == 0 ? "quote \" back \\ line\n\x01 é" : "Macro " + std::to_string(i);
    if (i % 2 == 0) s.description = "d" + std::to_string(i);
    // Every third script gets the largest uint64 loop count.
    s.loop_count = i % 3 == 0 ? 18446744073709551615ull : static_cast<std::uint64_t>(i);
    s.trigger_mode = "one_shot";
    if (i % 5 == 0) s.trigger_hotkey = "Ctrl+F" + std::to_string(i % 12);
    if (i % 4 == 0) s.folder = "F" + std::to_string(i % 3);
    if (i % 6 == 0) s.meta = json::Value(json::Object{{"n", -3}, {"list", json::Array{1.5, true, nullptr}}});
    for (int k = 0; k < i % 14; ++k) s.actions.push_back({s.id + "-" + std::to_string(k), kinds[k]});
    ASSERT_TRUE(repo.save(s));
  }
}

// The listings write their reply while the repository reads, one script at a time; the reply must be
// exactly the whole list encoded at once.
TEST(DatabaseCommands, ListingRepliesEqualTheWholeListEncoded) {
  AppShell shell;
  shell.open_database();
  fill_varied_library(shell);
  // The expected replies are built from the repository's own list, encoded all at once, to compare
  // with the replies written while the rows are read.
  auto listed = repository::ScriptRepo(*shell.app().state<database::Database>()).list();
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 300u);
  std::string scripts = "[";
  // scripts.size() > 1 means an element already follows the "[", so a comma goes first.
  for (const auto& s : *listed) scripts += (scripts.size() > 1 ? "," : "") + records::encode_script(s);
  scripts += "]";
  std::string numbers = "[";
  for (std::uint8_t byte : records::encode_script_list_binary(*listed))
    numbers += (numbers.size() > 1 ? "," : "") + std::to_string(byte);
  numbers += "]";
  // This prefix shows the list really takes the count form that 300 scripts produce.
  ASSERT_TRUE(numbers.starts_with("[251,44,1,")) << numbers.substr(0, 20);
  EXPECT_EQ(shell.call("list_scripts"), ok(scripts));
  EXPECT_EQ(shell.call("list_scripts_binary"), ok(numbers));
}

// A row that fails half-way through the listing fails the whole reply: nothing written before it
// goes out.
TEST(DatabaseCommands, AFailingRowFailsTheWholeListing) {
  AppShell shell;
  shell.open_database();
  fill_varied_library(shell);
  const auto db = shell.app().state<database::Database>();
  // s150 lies midway through the 300 rows, so the listing fails after writing part of its reply.
  ASSERT_TRUE(db->lock_connection().connection().execute_batch(
      "UPDATE scripts SET loop_count = 'many' WHERE id = 's150'"));
  for (const char* command : {"list_scripts", "list_scripts_binary"}) {
    logging::CaptureSink sink;
    // The reply is only the failure; the error line puts the command's name before it.
    EXPECT_EQ(shell.call(command), error("column 4 (loop_count) holds text, expected integer")) << command;
    EXPECT_EQ(messages_at(sink, logging::Level::Error),
              std::vector<std::string>{std::string(command) +
                                       " error: column 4 (loop_count) holds text, expected integer"});
  }
}

// The getter's debug line is logged inside the get_script span, with the id as its only field,
// while the failure line comes after the span has closed.
TEST(DatabaseCommands, FailureLineStandsOutsideTheSpan) {
  AppShell shell;
  shell.open_database();
  logging::CaptureSink sink;
  ASSERT_EQ(shell.call("get_script", R"({"id":"nope"})"), error("Query returned no rows"));
  bool saw_getter = false, saw_failure = false;
  for (const auto& e : sink.events()) {
    if (e.target != kLib) continue;
    if (e.message == "get_script_repo database found, creating repository") {
      saw_getter = true;
      ASSERT_EQ(e.spans.size(), 1u);
      EXPECT_EQ(e.spans[0].name, "get_script");
      ASSERT_EQ(e.spans[0].fields.size(), 1u);
      EXPECT_EQ(e.spans[0].fields[0].name, "id");
      EXPECT_EQ(e.spans[0].fields[0].value, "nope");
    }
    if (e.message == "get_script error: Query returned no rows") {
      saw_failure = true;
      EXPECT_EQ(e.level, logging::Level::Error);
      EXPECT_TRUE(e.spans.empty());
    }
  }
  EXPECT_TRUE(saw_getter);
  EXPECT_TRUE(saw_failure);
}

// The page sends oldName and newName, but the span's fields use snake_case names, in argument
// order.
TEST(DatabaseCommands, RenameFolderSpanCarriesSnakeCaseFields) {
  AppShell shell;
  shell.open_database();
  logging::CaptureSink sink;
  ASSERT_EQ(shell.call("rename_folder", R"({"oldName":"a","newName":"b"})"), ok("null"));
  bool checked = false;
  for (const auto& e : sink.events()) {
    if (e.target != kLib || e.spans.empty()) continue;
    ASSERT_EQ(e.spans[0].fields.size(), 2u);
    EXPECT_EQ(e.spans[0].name, "rename_folder");
    EXPECT_EQ(e.spans[0].fields[0].name, "old_name");
    EXPECT_EQ(e.spans[0].fields[1].name, "new_name");
    checked = true;
  }
  EXPECT_TRUE(checked);
}

// The debug lines depend on which optional members the script has. They all come before the
// database lookup, so no database is opened.
TEST(DatabaseCommands, SaveScriptDebugLinesFollowTheScript) {
  struct Case {
    const char* extra;  // optional members added to a minimal script
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"",
       {"save_script command invoked", "save_script details",
        "save_script using default trigger (no custom trigger set)"}},
      {R"(,"folder":"F","trigger_hotkey":"F8")",
       {"save_script command invoked", "save_script details", "save_script folder",
        "save_script custom trigger"}},
  };
  AppShell shell;  // no database: the lines come before the lookup fails
  for (const Case& c : cases) {
    logging::CaptureSink sink;
    const std::string args =
        std::string(R"({"script":{"id":"x","name":"My Macro","actions":[],"loop_count":1,)") +
        R"("trigger_mode":"hold_loop")" + c.extra + "}}";
    EXPECT_EQ(shell.call("save_script", args), error("Database not initialized"));
    std::vector<std::string> lines;
    for (const auto& e : sink.events()) {
      if (e.target != kLib || e.level != logging::Level::Debug || !e.message.starts_with("save_script"))
        continue;
      lines.push_back(e.message);
      ASSERT_EQ(e.spans.size(), 1u);
      EXPECT_EQ(e.spans[0].name, "save_script");
      if (e.message == "save_script details") {
        ASSERT_EQ(e.fields.size(), 4u);
        EXPECT_EQ(e.fields[0].name, "script_id");
        EXPECT_EQ(e.fields[0].value, "x");
        EXPECT_EQ(e.fields[1].value, "My Macro");
        EXPECT_EQ(e.fields[2].name, "actions_len");
        EXPECT_EQ(e.fields[2].value, "0");
        EXPECT_EQ(e.fields[3].value, "hold_loop");
      }
    }
    EXPECT_EQ(lines, c.lines) << c.extra;
    // A missing database logs the getter's error line, as the not-initialized test shows, and no
    // "save_script error" line.
    EXPECT_FALSE(
        contains(messages_at(sink, logging::Level::Error), "save_script error: Database not initialized"));
  }
}

// Saves of one macro sent without waiting for each other land in the order they were sent, so the
// last one sent is the one kept.
TEST(DatabaseCommands, OverlappingCommandsReachTheDatabaseInArrivalOrder) {
  AppShell shell;
  shell.open_database();
  // 80 saves of one id, each with its own name and folder, mixed with deletes of a folder that
  // does not exist and one refused call.
  constexpr int kSaves = 80;
  for (int i = 0; i < kSaves; ++i) {
    // Saves of different sizes take different times, which shuffles them when nothing orders them.
    std::string actions;
    // (i * 7) % 23 gives 0 to 22 actions, so neighbouring saves differ in size.
    for (int k = 0; k < (i * 7) % 23; ++k)
      actions += std::string(k ? "," : "") + R"({"_id":"x","type":"Delay","data":1})";
    shell.send("save_script", R"({"script":{"id":"same","name":"v)" + std::to_string(i) + R"(","actions":[)" +
                                  actions + R"(],"loop_count":1,"trigger_mode":"hold_loop","folder":"f)" +
                                  std::to_string(i) + R"("}})");
    if (i % 10 == 0) shell.send("delete_folder", R"({"name":"gone"})");
    if (i == kSaves / 2) shell.send("get_script", R"({"id":5})");  // refused: gives its place back
  }
  // Every reply is a success except the refused get_script.
  for (const ReplyText& reply : shell.wait_all())
    EXPECT_TRUE(reply.ok || reply.json.find("invalid args") != std::string::npos);
  // call waits for every earlier send first, so this reads the state after all of them.
  auto last = shell.call("get_script", R"({"id":"same"})");
  EXPECT_NE(last.json.find("\"name\":\"v" + std::to_string(kSaves - 1) + "\""), std::string::npos)
      << last.json;
}

TEST(DatabaseCommands, APoisonedConnectionGivesJoinErrorsAndNoFailureLine) {
  AppShell shell;
  shell.open_database();
  auto db = shell.app().state<database::Database>();
  // The guard is released while the exception unwinds. The list_folders call that follows shows
  // that, after this, the connection no longer serves commands.
  try {
    auto guard = db->lock_connection();
    throw std::runtime_error("left by an exception");
  } catch (const std::runtime_error&) {
  }
  logging::CaptureSink sink;
  const ReplyText reply = shell.call("list_folders");
  EXPECT_FALSE(reply.ok);
  // The failure comes back as a reply text starting "Task join error: ", and no error line is
  // logged.
  EXPECT_TRUE(reply.json.starts_with("\"Task join error: ")) << reply.json;
  EXPECT_TRUE(messages_at(sink, logging::Level::Error).empty());
  // Commands that do not use the database still reply.
  EXPECT_EQ(shell.call("ping"), ok("\"pong\""));
}

}  // namespace
}  // namespace keltrin::app
