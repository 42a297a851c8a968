// The keltrin-harness program, run as its users run it: JSON lines in, JSON lines out, on a library
// in a temporary directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"
#include "shell/harness/process.h"
#include "shell/invoke.h"
#include "support/temp_dir.h"

namespace keltrin {
namespace {

using testing::ProcessResult;
using testing::run_process;
using testing::TempDir;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The output lines keyed by their id (compact JSON of it); events and other lines under "".
std::multimap<std::string, std::string> by_id(const std::string& out) {
  std::multimap<std::string, std::string> result;
  for (const auto& line : lines_of(out)) {
    auto value = json::parse_value(line);
    EXPECT_TRUE(value) << "not JSON: " << line;
    if (!value || value->kind() != json::Kind::Object) continue;
    auto id = value->as_object().find("id");
    result.emplace(id == value->as_object().end() ? "" : json::to_json(id->second), line);
  }
  return result;
}

ProcessResult harness(const std::vector<std::string>& args, const std::string& input,
                      const std::vector<std::pair<std::string, std::string>>& env = {}) {
  return run_process(KELTRIN_HARNESS_PATH, args, input, env);
}

std::string only(const std::multimap<std::string, std::string>& replies, const std::string& id) {
  EXPECT_EQ(replies.count(id), 1u) << "replies to id " << id;
  auto it = replies.find(id);
  return it == replies.end() ? "" : it->second;
}

TEST(Harness, SpeaksJsonLinesAndSurvivesBadLines) {
  TempDir dir;
  const std::string deep = R"({"id":9,"cmd":"ping","args":)" + std::string(100000, '[') + "\n";
  const std::string input =
      std::string(R"({"id":1,"cmd":"ping","args":{"x":1}})") + "\n" + "this is not json\n" + "[1,2]\n" +
      R"({"id":"s","cmd":5})" + "\n" + R"({"id":3})" + "\n" + R"({"id":4,"cmd":"Ping"})" + "\n" +
      R"({"id":5,"cmd":"save_folder","args":{"name":"A"}})" + "\n" + R"({"id":6,"cmd":"list_folders"})" +
      "\n" + deep + R"({"id":7,"cmd":"rename_folder","args":{"oldName":"A"}})" + "\n" +
      R"({"id":8,"cmd":"delete_folder","args":{"name":"A"}})" + "\n" +
      R"({"id":10,"cmd":"get_permissions_state"})";  // no line end
  const ProcessResult run = harness({"--data-dir", dir.path().string()}, input);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const auto replies = by_id(run.out);
  EXPECT_EQ(only(replies, "1"), R"({"id":1,"ok":true,"value":"pong"})");
  EXPECT_EQ(replies.count("null"), 3u) << run.out;
  for (auto [it, end] = replies.equal_range("null"); it != end; ++it)
    EXPECT_TRUE(it->second.starts_with(R"({"id":null,"ok":false,"error":")")) << it->second;
  EXPECT_EQ(only(replies, "\"s\""), R"({"id":"s","ok":false,"error":"\"cmd\" must be a string"})");
  EXPECT_TRUE(only(replies, "3").starts_with(R"({"id":3,"ok":false,"error":"a request needs one of)"));
  EXPECT_EQ(only(replies, "4"), R"({"id":4,"ok":false,"error":"Command Ping not found"})");
  EXPECT_EQ(only(replies, "5"), R"({"id":5,"ok":true,"value":null})");
  EXPECT_EQ(only(replies, "6"), R"({"id":6,"ok":true,"value":["A"]})");
  EXPECT_EQ(only(replies, "7"),
            R"({"id":7,"ok":false,"error":"invalid args `newName` for command `rename_folder`: command )"
            R"(rename_folder missing required key newName"})");
  EXPECT_EQ(only(replies, "8"), R"({"id":8,"ok":true,"value":null})");
  // A record's members keep their declared order on the way out.
  EXPECT_EQ(only(replies, "10"),
            R"({"id":10,"ok":true,"value":{"input_monitoring":true,"accessibility":true}})");
  EXPECT_EQ(replies.count("9"), 0u) << "a line nested too deep is refused before its id is read";
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "keltrin.db"));
}

// The id comes back as the line wrote it, whatever JSON it is; a line longer than the limit is
// refused without being read (so its id is unknown) and the harness goes on with the next.
TEST(Harness, EchoesIdsAsWrittenAndRefusesOverlongLines) {
  struct Case {
    std::string request;
    std::string reply;
  };
  auto ping_of_size = [](const char* id, std::size_t size) {
    const std::string head = std::string(R"({"id":)") + id + R"(,"cmd":"ping","args":{"x":")";
    return head + std::string(size - head.size() - 3, 'x') + "\"}}";
  };
  const std::vector<Case> cases = {
      {R"({"id":123456789012345678901234567890,"cmd":"ping"})",
       R"({"id":123456789012345678901234567890,"ok":true,"value":"pong"})"},
      {R"({"id":-0,"cmd":"ping"})", R"({"id":-0,"ok":true,"value":"pong"})"},
      {R"({"id":1e2,"cmd":"ping"})", R"({"id":1e2,"ok":true,"value":"pong"})"},
      {R"({"id":"\u0041","cmd":"ping"})", R"({"id":"\u0041","ok":true,"value":"pong"})"},
      {R"({"cmd":"ping","id": [1, {"b":2.50}] })", R"({"id":[1, {"b":2.50}],"ok":true,"value":"pong"})"},
      {R"({"id":1,"id":2,"cmd":"ping"})", R"({"id":2,"ok":true,"value":"pong"})"},
      {R"({"cmd":"ping"})", R"({"id":null,"ok":true,"value":"pong"})"},
      {ping_of_size("8", shell::kMessageLimit), R"({"id":8,"ok":true,"value":"pong"})"},
      {ping_of_size("9", shell::kMessageLimit + 1),
       R"x({"id":null,"ok":false,"error":"message refused: one message may hold at most 16777216 bytes (16 MiB)"})x"},
      {R"({"id":"after","cmd":"ping"})", R"({"id":"after","ok":true,"value":"pong"})"},
  };
  TempDir dir;
  std::string input;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    input += c.request + "\n";
    expected.push_back(c.reply);
  }
  const ProcessResult run = harness({"--data-dir", dir.path().string()}, input);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(lines_of(run.out), expected);
}

TEST(Harness, RestartEndsTheHarness) {
  TempDir dir;
  const ProcessResult run = harness({"--data-dir", dir.path().string()}, R"({"id":1,"cmd":"restart_app"})"
                                                                         "\n"
                                                                         R"({"id":2,"cmd":"ping"})"
                                                                         "\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(lines_of(run.out), std::vector<std::string>{R"({"restart":true})"});
}

TEST(Harness, StartUpLogsOpeningThenOpened) {
  TempDir dir;
  const ProcessResult run =
      harness({"--data-dir", dir.path().string()}, "", {{"KELTRIN_LOG", "info"}, {"NO_COLOR", "1"}});
  EXPECT_EQ(run.exit_code, 0);
  const auto opening = run.err.find("INFO keltrin_lib: [setup] Opening database...");
  const auto opened = run.err.find("INFO keltrin_lib: [setup] Database opened successfully");
  ASSERT_NE(opening, std::string::npos) << run.err;
  ASSERT_NE(opened, std::string::npos) << run.err;
  EXPECT_LT(opening, opened);
  EXPECT_TRUE(run.out.empty()) << "log lines stay off the protocol stream";
}

TEST(Harness, StartUpWithoutALibraryGoesOnWithoutIt) {
  struct Case {
    const char* name;
    std::filesystem::path (*prepare)(const std::filesystem::path& dir);
    const char* reason;  // part of the logged error
  };
  const Case cases[] = {
      {"a file that is not a database",
       [](const std::filesystem::path& dir) {
         std::ofstream(dir / "keltrin.db")
             << "this is plain text, not a database, and long enough to be read";
         return dir;
       },
       "file is not a database"},
      {"a data directory that cannot be created",
       [](const std::filesystem::path& dir) {
         std::ofstream(dir / "plain-file") << "x";
         return dir / "plain-file" / "data";
       },
       ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto data_dir = c.prepare(dir.path());
    const ProcessResult run = harness({"--data-dir", data_dir.string()},
                                      R"({"id":1,"cmd":"list_scripts"})"
                                      "\n"
                                      R"({"id":2,"cmd":"ping"})"
                                      "\n",
                                      {{"KELTRIN_LOG", ""}, {"NO_COLOR", "1"}});
    EXPECT_EQ(run.exit_code, 0) << c.name;
    const auto replies = by_id(run.out);
    EXPECT_EQ(only(replies, "1"), R"({"id":1,"ok":false,"error":"Database not initialized"})") << c.name;
    EXPECT_EQ(only(replies, "2"), R"({"id":2,"ok":true,"value":"pong"})") << c.name;
    EXPECT_NE(run.err.find(std::string("ERROR keltrin_lib: Failed to initialize database: ") + c.reason),
              std::string::npos)
        << c.name << ": " << run.err;
    EXPECT_NE(run.err.find("ERROR keltrin_lib: get_script_repo ERROR: Database not found in app state"),
              std::string::npos)
        << c.name;
  }
}

TEST(Harness, RefusedArgumentsExitWithOne) {
  const ProcessResult run = harness({"--bogus"}, "", {{"KELTRIN_LOG", ""}, {"NO_COLOR", "1"}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("ERROR Keltrin: failed to run application: unknown argument `--bogus`"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(run.out.empty());
}

#ifndef _WIN32
TEST(Harness, DrivesTheSimulatedDesktop) {
  TempDir dir;
  const ProcessResult run =
      harness({"--data-dir", dir.path().string()}, R"({"id":1,"foreground":"C:\\Apps\\notepad.exe"})"
                                                   "\n"
                                                   R"({"id":2,"foreground":null})"
                                                   "\n"
                                                   R"({"id":3,"hook":{"vk":120,"up":false}})"
                                                   "\n"
                                                   R"({"id":4,"hook":{"button":"middle","up":true}})"
                                                   "\n"
                                                   R"({"id":5,"hook":{"button":"side","up":true}})"
                                                   "\n"
                                                   R"({"id":6,"hook":{"vk":-1,"up":true}})"
                                                   "\n"
                                                   R"({"id":7,"foreground":3})"
                                                   "\n"
                                                   R"({"id":8,"input_log":true})"
                                                   "\n");
  EXPECT_EQ(run.exit_code, 0);
  const auto replies = by_id(run.out);
  for (const char* id : {"1", "2", "3", "4"})
    EXPECT_EQ(only(replies, id), std::string(R"({"id":)") + id + R"(,"ok":true,"value":null})");
  for (const char* id : {"5", "6", "7"})
    EXPECT_TRUE(only(replies, id).starts_with(std::string(R"({"id":)") + id + R"(,"ok":false,"error":)"));
  EXPECT_EQ(only(replies, "8"), R"({"id":8,"ok":true,"value":[]})");
}

// From the page's arming to keys on the simulated desktop and back: the trigger hotkey plays the
// macro (telemetry event, keyboard records in the input log) and the toggle hotkey reaches the page.
// Real threads on real time: the waits only bound how long a missing line is waited for.
TEST(Harness, HotkeysPlayTheArmedMacroAndToggleReachesThePage) {
  using namespace std::chrono_literals;
  TempDir dir;
  testing::Session session(KELTRIN_HARNESS_PATH, {"--data-dir", dir.path().string()});
  session.send(R"({"id":1,"cmd":"set_active_macro","args":{"script":{"name":"m","actions":[)"
               R"({"type":"KeyPress","data":"a"}],"loop_count":1,"trigger_mode":"one_shot"},)"
               R"("active":true,"combo":"F9","toggleHotkey":"F10"}})");
  EXPECT_EQ(session.wait_for(R"("id":1,)", 20s), R"({"id":1,"ok":true,"value":null})");
  // Each key goes up only once its press has shown its effect, as a person's keystroke spans many
  // hook cycles.
  session.send(R"({"id":2,"hook":{"vk":120,"up":false}})");
  auto started = session.wait_for("macro_started", 20s);
  ASSERT_TRUE(started);
  // Members in the record's own order, not sorted.
  EXPECT_EQ(*started,
            R"({"event":"runtime-telemetry","payload":{"event":"macro_started","name":"m","loop_count":1}})");
  session.send(R"({"id":3,"hook":{"vk":120,"up":true}})");

  bool typed = false;
  for (int id = 10; id < 200 && !typed; ++id) {
    session.send(R"({"id":)" + std::to_string(id) + R"(,"input_log":true})");
    auto log = session.wait_for(R"("id":)" + std::to_string(id) + ",", 20s);
    ASSERT_TRUE(log);
    typed = log->find(R"("type":"keyboard")") != std::string::npos;
  }
  EXPECT_TRUE(typed) << "the macro's key press never reached SendInput";

  session.send(R"({"id":4,"hook":{"vk":121,"up":false}})");
  EXPECT_EQ(session.wait_for("toggle-active", 20s), R"({"event":"toggle-active","payload":null})");
  session.send(R"({"id":5,"hook":{"vk":121,"up":true}})");
  EXPECT_EQ(session.finish(), 0);
}
// The emergency stop on real threads while the executor sleeps for a cap of one action per second
// and an update of the settings waits for that sleep: the hook thread goes on reading keys, and the
// three keys pressed and let go in one burst, read in a single pass, still stop the macro.
TEST(Harness, EmergencyStopGetsThroughWhileAnUpdateWaitsForTheThrottle) {
  using namespace std::chrono_literals;
  const std::string cap_of_one =
      R"("cmd":"update_safety_settings","args":{"settings":{"max_actions_per_second":1,)"
      R"("emergency_kill_switch_enabled":true,"target_app_allowlist":[]}}})";
  TempDir dir;
  testing::Session session(KELTRIN_HARNESS_PATH, {"--data-dir", dir.path().string()});
  session.send(R"({"id":1,)" + cap_of_one);
  EXPECT_EQ(session.wait_for(R"("id":1,)", 20s), R"({"id":1,"ok":true,"value":null})");
  std::string actions;
  for (int i = 0; i < 60; ++i) actions += std::string(i ? "," : "") + R"({"type":"Comment","data":"c"})";
  session.send(
      R"({"id":2,"cmd":"set_active_macro","args":{"script":{"name":"slow","actions":[)" + actions +
      R"(],"loop_count":1,"trigger_mode":"trigger_run"},"active":true,"combo":"F9","toggleHotkey":""}})");
  EXPECT_EQ(session.wait_for(R"("id":2,)", 20s), R"({"id":2,"ok":true,"value":null})");
  session.send(R"({"id":3,"hook":{"vk":120,"up":false}})");
  ASSERT_TRUE(session.wait_for("macro_started", 20s));
  session.send(R"({"id":4,"hook":{"vk":120,"up":true}})");

  // The macro now takes a minute. The update waits for the executor's sleep; the keys follow it at
  // once, faster than the hook thread cycles.
  session.send(R"({"id":5,)" + cap_of_one);
  int id = 10;
  for (std::uint32_t vk : {0xA2u, 0xA0u, 0x1Bu})
    session.send(R"({"id":)" + std::to_string(id++) + R"(,"hook":{"vk":)" + std::to_string(vk) +
                 R"(,"up":false}})");
  for (std::uint32_t vk : {0x1Bu, 0xA0u, 0xA2u})
    session.send(R"({"id":)" + std::to_string(id++) + R"(,"hook":{"vk":)" + std::to_string(vk) +
                 R"(,"up":true}})");
  EXPECT_EQ(session.wait_for("macro_stopped", 20s),
            R"({"event":"runtime-telemetry","payload":{"event":"macro_stopped","reason":"stop_command"}})");
  EXPECT_EQ(session.finish(), 0);
}
#else
TEST(Harness, RefusesSimulatedDesktopRequestsOnTheRealSystem) {
  TempDir dir;
  const ProcessResult run =
      harness({"--data-dir", dir.path().string()}, R"({"id":1,"hook":{"vk":120,"up":false}})"
                                                   "\n"
                                                   R"({"id":2,"input_log":true})"
                                                   "\n");
  const auto replies = by_id(run.out);
  for (const char* id : {"1", "2"})
    EXPECT_EQ(only(replies, id),
              std::string(R"({"id":)") + id +
                  R"(,"ok":false,"error":"only the Linux build's simulated desktop takes this request"})");
}
#endif

}  // namespace
}  // namespace keltrin
