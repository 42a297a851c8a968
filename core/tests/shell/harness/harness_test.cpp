// The keltrin-harness program, run as its users run it: JSON lines in, JSON lines out, on a library
// in a temporary directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"
#include "shell/app_context.h"
#include "shell/embedded_file.h"
#include "shell/harness/harness.h"
#include "shell/harness/process.h"
#include "shell/invoke.h"
#include "shell/shell.h"
#include "shell/updater/updater_plugin.h"
#include "support/library_copy.h"
#include "support/signing.h"
#include "support/temp_dir.h"
#include "support/update_fixture.h"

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

// A request line and the one reply line it gets.
struct Exchange {
  std::string request;
  std::string reply;
};

// Writes every request to one harness on a library of its own, and expects each reply line in the
// order of the requests, and a clean end.
void expect_replies_in_order(const std::vector<Exchange>& exchanges) {
  TempDir dir;
  std::string input;
  std::vector<std::string> expected;
  for (const Exchange& exchange : exchanges) {
    input += exchange.request + "\n";
    expected.push_back(exchange.reply);
  }
  const ProcessResult run = harness({"--data-dir", dir.path().string()}, input);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(lines_of(run.out), expected);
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

// At the end of the input the harness closes the library: SQLite folds its log into keltrin.db and
// removes the log, so the file alone holds every macro saved, for a copy or a backup made now.
TEST(Harness, EndOfInputLeavesEveryMacroInTheLibraryFileAlone) {
  TempDir dir;
  const std::vector<std::string> names = {"First", "Second", "Third"};
  std::string input;
  for (const auto& name : names) {
    input += R"({"id":")" + name + R"(","cmd":"save_script","args":{"script":{"id":")" + name +
             R"(","name":")" + name + R"(","actions":[],"loop_count":1,"trigger_mode":"hold_loop"}}})" + "\n";
  }
  const ProcessResult run = harness({"--data-dir", dir.path().string()}, input);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const auto replies = by_id(run.out);
  for (const auto& name : names)
    EXPECT_EQ(only(replies, "\"" + name + "\""), R"({"id":")" + name + R"(","ok":true,"value":null})");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "keltrin.db-wal"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "keltrin.db-shm"));
  EXPECT_EQ(testing::macro_names_in_copy_of(dir.path() / "keltrin.db"), names);
}

// The id comes back as the line wrote it, whatever JSON it is; a line longer than the limit is
// refused without being read (so its id is unknown) and the harness goes on with the next.
TEST(Harness, EchoesIdsAsWrittenAndRefusesOverlongLines) {
  auto ping_of_size = [](const char* id, std::size_t size) {
    const std::string head = std::string(R"({"id":)") + id + R"(,"cmd":"ping","args":{"x":")";
    return head + std::string(size - head.size() - 3, 'x') + "\"}}";
  };
  const std::vector<Exchange> cases = {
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
  expect_replies_in_order(cases);
}

// The page's subscriptions and its title are answered by the window's own plugins, as the window
// answers them: listener ids, null, and the same refusals.
TEST(Harness, AnswersThePagesWindowOperationsAsTheWindowDoes) {
  const std::vector<Exchange> cases = {
      {R"({"id":1,"cmd":"plugin:event|listen","args":{"event":"toggle-active","handler":7}})",
       R"({"id":1,"ok":true,"value":1})"},
      {R"({"id":2,"cmd":"plugin:event|listen","args":{"event":"runtime-telemetry","handler":8}})",
       R"({"id":2,"ok":true,"value":2})"},
      {R"({"id":3,"cmd":"plugin:event|unlisten","args":{"event":"toggle-active","eventId":1}})",
       R"({"id":3,"ok":true,"value":null})"},
      {R"({"id":4,"cmd":"plugin:window|set_title","args":{"label":"main","value":"Keltrin v0.0.20"}})",
       R"({"id":4,"ok":true,"value":null})"},
      {R"({"id":5,"cmd":"plugin:window|set_title","args":{"label":"other","value":"x"}})",
       R"({"id":5,"ok":false,"error":"window `other` not found"})"},
      {R"({"id":6,"cmd":"plugin:event|listen","args":{"event":"toggle active","handler":9}})",
       R"({"id":6,"ok":false,"error":"invalid args `event` for command `plugin:event|listen`: event names )"
       R"(may hold only letters, digits, `-`, `/`, `:` and `_`"})"},
      {R"({"id":7,"cmd":"plugin:window|set_size","args":{"label":"main"}})",
       R"({"id":7,"ok":false,"error":"plugin:window|set_size is not allowed"})"},
  };
  expect_replies_in_order(cases);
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

TEST(Harness, TakesATestUpdaterOnlyWithBothItsAddressAndItsKey) {
  using shell::harness::parse_options;
  const auto both = parse_options(
      {"--update-endpoint", "http://127.0.0.1:1/{{target}}", "--data-dir", "d", "--update-pubkey", "a2V5"});
  ASSERT_TRUE(both) << both.error();
  ASSERT_TRUE(both->updater);
  EXPECT_EQ(both->updater->endpoint, "http://127.0.0.1:1/{{target}}");
  EXPECT_EQ(both->updater->pubkey, "a2V5");
  EXPECT_EQ(both->data_dir, std::filesystem::path("d"));
  EXPECT_FALSE(both->updater->check_limit) << "the updater's own bounds by default";
  EXPECT_FALSE(both->updater->stall_limit);
  EXPECT_FALSE(parse_options({"--data-dir", "d"})->updater) << "the build's updater by default";
  const auto limited = parse_options({"--update-endpoint", "http://127.0.0.1:1/", "--update-pubkey", "a2V5",
                                      "--update-stall-limit", "250", "--update-check-limit", "1500"});
  ASSERT_TRUE(limited) << limited.error();
  EXPECT_EQ(limited->updater->check_limit, std::chrono::milliseconds(1500));
  EXPECT_EQ(limited->updater->stall_limit, std::chrono::milliseconds(250));

  const struct {
    std::vector<std::string> args;
    const char* error;
  } refused[] = {
      {{"--update-endpoint", "http://127.0.0.1:1/"}, "--update-endpoint and --update-pubkey go together"},
      {{"--update-pubkey", "a2V5"}, "--update-endpoint and --update-pubkey go together"},
      {{"--update-pubkey", "a2V5", "--update-endpoint"}, "--update-endpoint needs an address"},
      {{"--update-endpoint", "http://127.0.0.1:1/", "--update-pubkey"}, "--update-pubkey needs a key"},
      {{"--update-check-limit", "1500"},
       "--update-check-limit and --update-stall-limit go with --update-endpoint"},
      {{"--update-endpoint", "http://127.0.0.1:1/", "--update-pubkey", "a2V5", "--update-stall-limit", "0"},
       "--update-stall-limit needs a whole number of milliseconds, not `0`"},
      {{"--update-endpoint", "http://127.0.0.1:1/", "--update-pubkey", "a2V5", "--update-check-limit",
        "1.5s"},
       "--update-check-limit needs a whole number of milliseconds, not `1.5s`"},
      {{"--update-check-limit"}, "--update-check-limit needs a number of milliseconds"},
  };
  for (const auto& c : refused) {
    const auto parsed = parse_options(c.args);
    ASSERT_FALSE(parsed) << c.error;
    EXPECT_EQ(parsed.error(), c.error);
  }
}

// The harness front end over a real shell with the updater plugin (its server scripted): a plugin
// call is answered like a command, and each message of its progress channel comes on a line of its
// own, in order, before the call's reply; a plain event keeps its event line.
TEST(HarnessFrontEnd, CarriesPluginCallsWithAChannelLinePerMessage) {
  using namespace std::chrono_literals;
  test::UpdateFixture fixture;
  const auto package = test::package_bytes();
  fixture.offer({package.substr(0, 600), package.substr(600)}, true, package);

  std::mutex mutex;
  std::condition_variable written;
  std::vector<std::string> lines;
  std::istringstream no_input;
  shell::harness::HarnessFrontEnd front_end(no_input, [&](std::span<const std::string_view> pieces) {
    std::string line;
    for (auto piece : pieces) line += piece;
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
    written.notify_all();
  });
  // The line that begins with `start`, once written (empty after a generous bound).
  auto line_starting = [&](const std::string& start) {
    std::unique_lock lock(mutex);
    std::string found;
    written.wait_for(lock, 60s, [&] {
      for (const auto& line : lines)
        if (line.starts_with(start)) found = line;
      return !found.empty();
    });
    return found;
  };
  auto context = shell::create_app_context(embedded::page_files());
  ASSERT_TRUE(context) << context.error();
  auto built = shell::ShellBuilder()
                   .plugin(shell::updater::make_updater_plugin([&](const shell::AppHandle&) {
                     return Result<std::shared_ptr<shell::updater::Updater>>(fixture.updater());
                   }))
                   .build(std::move(*context), front_end, front_end);
  ASSERT_TRUE(built) << built.error();
  shell::Shell& shell = **built;

  front_end.handle_line(shell, R"({"id":1,"cmd":"plugin:updater|check"})");
  const auto offered = json::parse_value(line_starting(R"({"id":1,)"));
  ASSERT_TRUE(offered && offered->as_object().at("ok").as_bool()) << "no offer";
  const auto rid = json::to_json(offered->as_object().at("value").as_object().at("rid"));
  const std::size_t before = [&] {
    std::lock_guard lock(mutex);
    return lines.size();
  }();
  front_end.handle_line(shell, R"({"id":2,"cmd":"plugin:updater|download_and_install","args":{"rid":)" + rid +
                                   R"(,"onEvent":7}})");
  ASSERT_FALSE(line_starting(R"({"id":2,)").empty());
  front_end.emit("channel:x", json::Value());
  std::lock_guard lock(mutex);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
            (std::vector<std::string>{
                R"({"channel":7,"message":{"data":{"contentLength":1000},"event":"Started"}})",
                R"({"channel":7,"message":{"data":{"chunkLength":600},"event":"Progress"}})",
                R"({"channel":7,"message":{"data":{"chunkLength":400},"event":"Progress"}})",
                R"({"channel":7,"message":{"event":"Finished"}})",
                R"({"id":2,"ok":true,"value":null})",
                R"({"event":"channel:x","payload":null})",
            }));
  ASSERT_EQ(fixture.launcher.launched.size(), 1u);
  EXPECT_EQ(fixture.launcher.launched[0].file_bytes, package);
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

// A test updater is asked in place of the build's one, over plain http, with the endpoint's target
// and version filled in (nothing listens on the port: the check fails with the address it asked).
TEST(Harness, AsksTheTestUpdaterInPlaceOfTheBuildsOne) {
  using namespace std::chrono_literals;
  TempDir dir;
  test::SigningKey key;
  setenv("no_proxy", "127.0.0.1", 1);
  setenv("NO_PROXY", "127.0.0.1", 1);
  testing::Session session(KELTRIN_HARNESS_PATH, {"--data-dir", dir.path().string(), "--update-endpoint",
                                                  "http://127.0.0.1:9/api/{{target}}/{{current_version}}",
                                                  "--update-pubkey", key.public_key_base64()});
  // The reply is waited for before the input ends, which would end a check still on its way.
  session.send(R"({"id":1,"cmd":"plugin:updater|check"})");
  const auto reply = session.wait_for(R"("id":1,)", 60s);
  ASSERT_TRUE(reply) << "the check got no reply";
  EXPECT_TRUE(reply->starts_with(R"({"id":1,"ok":false,"error":"could not fetch )"
                                 R"(http://127.0.0.1:9/api/linux-x86_64/0.0.20: )"))
      << *reply;
  EXPECT_TRUE(session.close_and_read(60s));
  EXPECT_EQ(session.finish(), 0);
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

  // The executor plays the key after it reports the start, on its own time: the log is asked
  // until it holds the key, for as long as a missing line is waited for. F9 stays down until then,
  // since letting go of a one-shot trigger stops the macro, before its first action if it comes
  // first.
  bool typed = false;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  for (int id = 10; !typed && std::chrono::steady_clock::now() < deadline; ++id) {
    session.send(R"({"id":)" + std::to_string(id) + R"(,"input_log":true})");
    auto log = session.wait_for(R"("id":)" + std::to_string(id) + ",", 20s);
    ASSERT_TRUE(log);
    typed = log->find(R"("type":"keyboard")") != std::string::npos;
    if (!typed) std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(typed) << "the macro's key press never reached SendInput";
  session.send(R"({"id":3,"hook":{"vk":120,"up":true}})");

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

// A link of any length gets its answer: the desktop's handler (a stand-in on the search path that
// notes the length of the address it was given) gets the address whole while the system takes an
// argument that long; beyond that the start fails and the call says why.
TEST(Harness, ShellOpenAnswersAddressesOfAnyLength) {
  using namespace std::chrono_literals;
  TempDir dir;
  const auto bin = dir.path() / "bin";
  std::filesystem::create_directories(bin);
  const auto noted = dir.path() / "opened.txt";
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"${#1}\" >> '" << noted.string() << "'\n";
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");

  const std::size_t lengths[] = {20'000, 100'000, 1'000'000};
  std::string input;
  for (std::size_t i = 0; i < std::size(lengths); ++i)
    input += R"({"id":)" + std::to_string(i + 1) + R"(,"cmd":"plugin:shell|open","args":{"path":"https://)" +
             std::string(lengths[i] - 8, 'a') + "\"}}\n";
  const ProcessResult run = harness({"--data-dir", dir.path().string()}, input,
                                    {{"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")}});
  EXPECT_EQ(run.exit_code, 0) << run.err.substr(0, 2000);
  const auto replies = by_id(run.out);
  EXPECT_EQ(only(replies, "1"), R"({"id":1,"ok":true,"value":null})");
  EXPECT_EQ(only(replies, "2"), R"({"id":2,"ok":true,"value":null})");
  EXPECT_EQ(only(replies, "3"),
            R"({"id":3,"ok":false,"error":"could not start xdg-open: Argument list too long"})");

  // The handlers run on after the harness has answered; their notes come when they have run.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::string lines;
  for (;;) {
    std::ifstream in(noted);
    lines.assign(std::istreambuf_iterator<char>(in), {});
    if (std::count(lines.begin(), lines.end(), '\n') >= 2 || std::chrono::steady_clock::now() > deadline)
      break;
    std::this_thread::sleep_for(50ms);
  }
  // Either may finish first.
  EXPECT_TRUE(lines == "20000\n100000\n" || lines == "100000\n20000\n") << lines;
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
