// Nothing committed is lost when the process dies: a child process saves scripts in a loop and is
// killed with SIGKILL at a random moment; the reopened file must hold every save the child saw
// complete, and no script with a partial action list. (Linux only: it needs fork and signals.)
#ifndef _WIN32

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "database/connection.h"
#include "repository/script_repository.h"
#include "support/database.h"

namespace keltrin::repository {
namespace {

constexpr std::uint64_t kIds = 40;

// Save number `seq` overwrites script "s<seq % kIds>"; its name says which save wrote it and how
// many actions it has, and each action's _id names the save and the position.
std::size_t action_count(std::uint64_t seq) {
  return 1 + (seq * 7919) % 60;
}

records::Script script_of(std::uint64_t seq) {
  records::Script s;
  s.id = "s" + std::to_string(seq % kIds);
  s.name = std::to_string(seq);
  s.loop_count = 1;
  s.trigger_mode = "hold_loop";
  for (std::size_t k = 0; k < action_count(seq); ++k) {
    s.actions.push_back({std::to_string(seq) + "-" + std::to_string(k), {records::Delay{k}}});
  }
  return s;
}

// The child: saves forever, reporting each save that returned on the pipe. Never returns.
[[noreturn]] void save_until_killed(const std::filesystem::path& dir, std::uint64_t first_seq, int ack_fd) {
  auto db = database::open_database_in(dir);
  if (!db) _exit(2);
  ScriptRepo repo(*db);
  for (std::uint64_t seq = first_seq;; ++seq) {
    if (!repo.save(script_of(seq))) _exit(3);
    if (write(ack_fd, &seq, sizeof seq) != sizeof seq) _exit(4);
  }
}

TEST(DurabilityTest, AKilledWriterLosesNoCompletedSaveAndLeavesNoPartialScript) {
  testing::TempDir dir;
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::map<std::string, std::uint64_t> last_acked;  // per id, the latest save the child saw return

  for (std::uint64_t round = 0; round < 4; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      save_until_killed(dir.path(), round * 1'000'000, fds[1]);
    }
    close(fds[1]);

    // Kill at a random moment: after a random number of completed saves, plus a random pause that
    // lands anywhere inside the next one.
    const int wait_for = std::uniform_int_distribution<int>(1, 120)(random);
    std::uint64_t seq = 0;
    for (int acked = 0; acked < wait_for; ++acked) {
      ASSERT_EQ(read(fds[0], &seq, sizeof seq), static_cast<ssize_t>(sizeof seq));
      last_acked[script_of(seq).id] = seq;
    }
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own with " << status;
    // Saves that returned before the kill are still in the pipe.
    while (read(fds[0], &seq, sizeof seq) == static_cast<ssize_t>(sizeof seq))
      last_acked[script_of(seq).id] = seq;
    close(fds[0]);

    auto db = database::open_database_in(dir.path());
    ASSERT_TRUE(db) << db.error();
    auto scripts = ScriptRepo(*db).list();
    ASSERT_TRUE(scripts) << scripts.error();
    std::map<std::string, std::uint64_t> stored;
    for (const auto& script : *scripts) {
      const std::uint64_t written_by = std::stoull(script.name);
      stored[script.id] = written_by;
      EXPECT_EQ(script, script_of(written_by)) << "script " << script.id << " is not one whole save";
    }
    for (const auto& [id, acked_seq] : last_acked) {
      ASSERT_TRUE(stored.count(id)) << id << " was saved and is gone";
      // The save after the last acknowledged one may have committed before the kill as well.
      EXPECT_GE(stored[id], acked_seq) << id << " lost its latest completed save";
    }
  }
}

}  // namespace
}  // namespace keltrin::repository

#endif  // _WIN32
