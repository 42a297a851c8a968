// The harness beside an update server that trickles a byte every half second or sends nothing: the
// library's commands answer while update requests are held, every update call ends within its bound
// from the moment it was asked, and the end of the input ends those still held at once (Linux
// builds: the server is a POSIX one).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "json/reader.h"
#include "json/writer.h"
#include "shell/harness/process.h"
#include "shell/updater/update_threads.h"
#include "support/signing.h"
#include "support/standin/stalling_server.h"
#include "support/temp_dir.h"
#include "support/update_fixture.h"

namespace keltrin {
namespace {

using namespace std::chrono_literals;
using shell::updater::kUpdateThreads;
using test::Hold;

// How long a line that should come is waited for: far more than any machine needs, so that only a
// line that never comes fails the test.
constexpr auto kPatience = 60s;

std::string check_path() {
  return fmt::format("/api/update/{}/0.0.20", shell::updater::default_target());
}

class SlowUpdateServer : public ::testing::TestWithParam<Hold> {
 protected:
  void SetUp() override {
    // The server is on this machine, whatever proxy the environment names.
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
    // Until a test holds it, the endpoint offers a newer version whose package is held.
    server.answer(check_path(),
                  test::release_json("0.0.21", server.url("/pkg"), key.signature_base64("package")));
    server.hold("/pkg", GetParam());
  }

  std::vector<std::string> harness_args(const std::vector<std::string>& limits) const {
    std::vector<std::string> args{
        "--data-dir",        dir.path().string(),
        "--update-endpoint", server.url("/api/update/{{target}}/{{current_version}}"),
        "--update-pubkey",   key.public_key_base64()};
    args.insert(args.end(), limits.begin(), limits.end());
    return args;
  }

  // Reads lines into `seen` until one holds the reply to `id`; returns it, or none when it did not come.
  static std::optional<json::Value> reply_to(testing::Session& session, int id,
                                             std::vector<std::string>& seen) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      if (auto found = find_reply(seen, id)) return found;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      auto line = session.next_line(left);
      if (!line) return std::nullopt;
      seen.push_back(std::move(*line));
    }
  }

  static std::optional<json::Value> find_reply(const std::vector<std::string>& lines, int id) {
    for (const auto& line : lines) {
      auto value = json::parse_value(line);
      if (!value || value->kind() != json::Kind::Object) continue;
      const auto& object = value->as_object();
      const auto it = object.find("id");
      if (it != object.end() && json::to_json(it->second) == std::to_string(id)) return std::move(*value);
    }
    return std::nullopt;
  }

  // The offered update's resource id from a check's reply.
  static std::string rid_of(const json::Value& reply) {
    const auto& value = reply.as_object().at("value");
    if (value.kind() != json::Kind::Object) return "";
    return json::to_json(value.as_object().at("rid"));
  }

  // Asks checks 1 to `count` one after the other, while the endpoint offers the update, and adds
  // the rid each is offered it under to `rids`.
  static void ask_offers(testing::Session& session, int count, std::vector<std::string>& seen,
                         std::vector<std::string>& rids) {
    for (int id = 1; id <= count; ++id) {
      session.send(fmt::format(R"({{"id":{},"cmd":"plugin:updater|check"}})", id));
      const auto reply = reply_to(session, id, seen);
      ASSERT_TRUE(reply) << "check " << id << " got no reply";
      rids.push_back(rid_of(*reply));
      ASSERT_FALSE(rids.back().empty()) << json::to_json(*reply);
    }
  }

  static std::string error_of(const std::optional<json::Value>& reply) {
    if (!reply) return "(no reply)";
    const auto& object = reply->as_object();
    if (object.at("ok").as_bool()) return "(succeeded)";
    return object.at("error").as_string();
  }

  testing::TempDir dir;
  test::SigningKey key;
  test::StallingServer server;
};

// Four checks and four downloads held by the server, with the start-up check's download beside
// them: saving and listing macros still answer. The held requests are released only after that,
// and the bounds are far away, so no update request can have ended before the library answered.
TEST_P(SlowUpdateServer, LibraryCommandsAnswerBesideHeldChecksAndDownloads) {
  testing::Session session(KELTRIN_HARNESS_PATH, harness_args({"--update-check-limit", "600000",
                                                               "--update-stall-limit", "600000"}));
  std::vector<std::string> seen;
  std::vector<std::string> rids;
  ASSERT_NO_FATAL_FAILURE(ask_offers(session, 4, seen, rids));

  server.hold(check_path(), GetParam());
  const std::vector<int> update_ids{11, 12, 13, 14, 21, 22, 23, 24};
  for (int i = 0; i < 4; ++i) {
    session.send(fmt::format(
        R"({{"id":{},"cmd":"plugin:updater|download_and_install","args":{{"rid":{},"onEvent":{}}}}})", 11 + i,
        rids[i], 11 + i));
    session.send(fmt::format(R"({{"id":{},"cmd":"plugin:updater|check"}})", 21 + i));
  }
  // As many requests held at once as the library has blocking threads: before update traffic had
  // threads of its own, these starved every library command.
  ASSERT_TRUE(server.wait_held(4, kPatience)) << "the server never held four requests";

  session.send(R"({"id":31,"cmd":"save_script","args":{"script":{"id":"s1","name":"Beside the updater",)"
               R"("description":"","actions":[],"loop_count":1,"trigger_mode":"one_shot"}}})");
  const auto saved = reply_to(session, 31, seen);
  ASSERT_TRUE(saved) << "save_script got no answer";
  EXPECT_EQ(json::to_json(*saved), R"({"id":31,"ok":true,"value":null})");
  session.send(R"({"id":32,"cmd":"list_scripts"})");
  const auto listed = reply_to(session, 32, seen);
  ASSERT_TRUE(listed) << "list_scripts got no answer";
  EXPECT_NE(json::to_json(*listed).find(R"("name":"Beside the updater")"), std::string::npos)
      << json::to_json(*listed);
  for (const int id : update_ids)
    EXPECT_FALSE(find_reply(seen, id)) << "update call " << id << " ended early";

  // Released, the held requests fail at once, and so do those that waited for an update thread.
  server.release();
  for (const int id : update_ids) {
    const auto reply = reply_to(session, id, seen);
    ASSERT_TRUE(reply) << "update call " << id << " never replied";
    EXPECT_TRUE(error_of(reply).starts_with("could not fetch ")) << error_of(reply);
  }
  ASSERT_TRUE(session.close_and_read(kPatience)) << "the harness did not end at the end of its input";
  EXPECT_EQ(session.finish(), 0);
}

// With the harness's short bounds, a held check and a held download each end at their bound with
// its text.
TEST_P(SlowUpdateServer, HeldRequestsEndAtTheirBounds) {
  testing::Session session(KELTRIN_HARNESS_PATH,
                           harness_args({"--update-check-limit", "1500", "--update-stall-limit", "1000"}));
  std::vector<std::string> seen;
  std::vector<std::string> rids;
  ASSERT_NO_FATAL_FAILURE(ask_offers(session, 1, seen, rids));
  const std::string rid = rids[0];

  server.hold(check_path(), GetParam());
  const auto began = std::chrono::steady_clock::now();
  session.send(R"({"id":2,"cmd":"plugin:updater|check"})");
  session.send(R"({"id":3,"cmd":"plugin:updater|download_and_install","args":{"rid":)" + rid +
               R"(,"onEvent":3}})");
  const auto checked = reply_to(session, 2, seen);
  const auto downloaded = reply_to(session, 3, seen);
  EXPECT_GE(std::chrono::steady_clock::now() - began, 1500ms);
  EXPECT_EQ(error_of(checked),
            "could not fetch " + server.url(check_path()) + ": no complete answer within 1500 ms");
  EXPECT_EQ(error_of(downloaded), "could not fetch " + server.url("/pkg") +
                                      ": the transfer stalled: less than 1024 bytes arrived in 1 s");
  ASSERT_TRUE(session.close_and_read(kPatience)) << "the harness did not end at the end of its input";
  EXPECT_EQ(session.finish(), 0);
}

// Downloads held for ten minutes fill the update threads; checks asked behind them still end at
// their own bound, counted from the moment each was asked, while the downloads go on. The end of the
// input then ends the held downloads at once, and the harness with them.
TEST_P(SlowUpdateServer, ChecksBehindHeldDownloadsEndAtTheirBoundAndTheEndOfInputEndsTheRest) {
  testing::Session session(KELTRIN_HARNESS_PATH,
                           harness_args({"--update-check-limit", "1500", "--update-stall-limit", "600000"}));
  std::vector<std::string> seen;
  std::vector<std::string> rids;
  ASSERT_NO_FATAL_FAILURE(ask_offers(session, 4, seen, rids));
  for (int i = 0; i < 4; ++i)
    session.send(fmt::format(
        R"({{"id":{},"cmd":"plugin:updater|download_and_install","args":{{"rid":{},"onEvent":{}}}}})", 11 + i,
        rids[i], 11 + i));
  // The start-up check's download and three of these hold every update thread.
  ASSERT_TRUE(server.wait_held(kUpdateThreads, kPatience)) << "the downloads never held the threads";

  server.hold(check_path(), GetParam());
  const auto began = std::chrono::steady_clock::now();
  for (int id = 21; id <= 32; ++id)
    session.send(fmt::format(R"({{"id":{},"cmd":"plugin:updater|check"}})", id));
  for (int id = 21; id <= 32; ++id) {
    const auto reply = reply_to(session, id, seen);
    ASSERT_TRUE(reply) << "check " << id << " waited past its bound";
    EXPECT_EQ(error_of(reply),
              "could not fetch " + server.url(check_path()) + ": no complete answer within 1500 ms");
  }
  EXPECT_GE(std::chrono::steady_clock::now() - began, 1500ms);
  for (int id = 11; id <= 14; ++id) EXPECT_FALSE(find_reply(seen, id)) << "download " << id << " ended early";

  auto rest = session.close_and_read(kPatience);
  ASSERT_TRUE(rest) << "the end of the input did not end the held downloads";
  seen.insert(seen.end(), rest->begin(), rest->end());
  EXPECT_EQ(session.finish(), 0);
  for (int id = 11; id <= 14; ++id) EXPECT_EQ(error_of(find_reply(seen, id)), "the program is closing");
}

// Forty checks held by a server, each with ten minutes to go (they share the one request on its
// way): the end of the input answers them all at once, and the harness ends.
TEST_P(SlowUpdateServer, TheEndOfInputEndsEveryHeldCheckAtOnce) {
  testing::Session session(KELTRIN_HARNESS_PATH, harness_args({"--update-check-limit", "600000"}));
  server.hold(check_path(), GetParam());
  for (int id = 1; id <= 40; ++id)
    session.send(fmt::format(R"({{"id":{},"cmd":"plugin:updater|check"}})", id));
  ASSERT_TRUE(server.wait_held(1, kPatience)) << "the checks never reached the server";
  auto seen = session.close_and_read(kPatience);
  ASSERT_TRUE(seen) << "the harness waited for the held checks";
  EXPECT_EQ(session.finish(), 0);
  for (int id = 1; id <= 40; ++id) EXPECT_EQ(error_of(find_reply(*seen, id)), "the program is closing") << id;
}

INSTANTIATE_TEST_SUITE_P(Holds, SlowUpdateServer, ::testing::Values(Hold::kTrickle, Hold::kSilent),
                         [](const auto& info) {
                           return info.param == Hold::kTrickle ? "Trickle" : "Silent";
                         });

}  // namespace
}  // namespace keltrin
