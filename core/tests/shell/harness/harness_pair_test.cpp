// Two keltrin-harness programs started at the same moment on a data folder that does not exist yet,
// as when a user opens the program twice on a first start: both create the folder and the library
// file, and both must open it, however their steps interleave.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "shell/harness/process.h"
#include "support/temp_dir.h"

namespace keltrin {
namespace {

using testing::ProcessResult;
using testing::run_process;
using testing::TempDir;

// The interleavings that went wrong were a few in a hundred pairs; sixty pairs met them almost
// always, in a few seconds. Under Wine a pair takes about a second, and several on a busy machine,
// so the windows build runs fewer, for its own file locking; the migration's unit tests force the
// interleaving itself.
#ifdef _WIN32
constexpr int kPairs = 12;
#else
constexpr int kPairs = 60;
#endif

// The reply lines without their line ends (the windows build writes "\r\n").
std::string replies_of(std::string out) {
  std::erase(out, '\r');
  return out;
}

TEST(HarnessPair, TwoFirstStartsAtOnceBothOpenTheLibrary) {
  const std::string input = R"({"id":1,"cmd":"list_scripts"})"
                            "\n";
  const std::string opened = R"({"id":1,"ok":true,"value":[]})"
                             "\n";
  int failed = 0;
  for (int pair = 0; pair < kPairs; ++pair) {
    TempDir dir;
    const std::filesystem::path data = dir.path() / "data";
    ProcessResult runs[2];
    // A gate of its own rather than std::latch: the mingw runtime's latch can miss its wake-up, which
    // left one starter waiting for good under Wine.
    std::mutex gate_mutex;
    std::condition_variable gate;
    int arrived = 0;
    auto start = [&](int k) {
      {
        std::unique_lock lock(gate_mutex);
        if (++arrived == 2) gate.notify_all();
        gate.wait(lock, [&] { return arrived == 2; });
      }
      runs[k] = run_process(KELTRIN_HARNESS_PATH, {"--data-dir", data.string()}, input);
    };
    std::thread first(start, 0);
    std::thread second(start, 1);
    first.join();
    second.join();
    for (const ProcessResult& run : runs) {
      EXPECT_EQ(run.exit_code, 0) << run.err;
      if (replies_of(run.out) != opened) {
        ++failed;
        ADD_FAILURE() << "pair " << pair << ": " << run.out << run.err;
      }
    }
  }
  EXPECT_EQ(failed, 0) << "of " << 2 * kPairs << " starts";
}

}  // namespace
}  // namespace keltrin
