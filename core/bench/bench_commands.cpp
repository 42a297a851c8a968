// Command-path benchmark: a library of 1,000 scripts of 1,000 actions each, listed through the command
// dispatcher up to the reply text a front end writes out (list_scripts, then list_scripts_binary),
// against reading the same rows with bare SQLite calls, taking turns in the same run. Peak memory is
// the process's resident high-water mark during one listing, reset just before it (Linux keeps it in
// /proc/self/status and lets a process reset its own).
//
// Prints one line per figure and, last, the summary line:
//   command list: <T> ms (<R>x bare), peak <M> MB for a <S> MB reply
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <string>

#include "app/commands.h"
#include "bench_library.h"
#include "shell/shell.h"

namespace {

using namespace keltrin;

constexpr int kScripts = 1000;
constexpr int kActions = 1000;
constexpr int kRuns = 7;
constexpr double kMiB = 1024.0 * 1024.0;

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

class QuietFrontEnd final : public shell::EventEmitter, public shell::Restarter {
 public:
  void emit(std::string_view, const json::Value&) override {}
  void restart() override {}
};

// Resets the resident high-water mark to the current resident size; false where the system cannot.
bool reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// The resident high-water mark in bytes, 0 when unknown.
double peak_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::strtod(line.c_str() + 6, nullptr) * 1024.0;
  }
  return 0;
}

struct Listing {
  double ms = 0;
  double peak = 0;
  std::size_t reply_bytes = 0;
};

// One call of `command` from delivery to the reply's text, as a front end takes it to write out.
Listing list_through_commands(shell::Shell& shell, const char* command) {
  Listing listing;
  reset_peak();
  const auto start = std::chrono::steady_clock::now();
  std::promise<shell::Reply> replied;
  shell.invoke(shell::InvokeRequest{command, json::Value(json::Object{})},
               [&replied](shell::Reply reply) { replied.set_value(std::move(reply)); });
  shell::Reply reply = replied.get_future().get();
  const std::string text = std::move(reply).take_json();
  listing.ms = ms_since(start);
  listing.peak = peak_bytes();
  if (!reply.ok) {
    std::fprintf(stderr, "%s failed: %s\n", command, text.c_str());
    std::exit(1);
  }
  listing.reply_bytes = text.size();
  return listing;
}

// The best time and the highest peak of kRuns listings, each run followed by a bare read so that
// both see the same load on a shared machine; `bare_ms` is the best of those bare reads.
Listing measure(shell::Shell& shell, database::Database& db, const char* command, double& bare_ms) {
  Listing best;
  best.ms = 1e300;
  bare_ms = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    const Listing one = list_through_commands(shell, command);
    best.ms = std::min(best.ms, one.ms);
    best.peak = std::max(best.peak, one.peak);
    best.reply_bytes = one.reply_bytes;
    const auto start = std::chrono::steady_clock::now();
    {
      auto guard = db.lock_connection();
      volatile std::size_t sink = bench::bare_read(guard.connection());
      (void)sink;
    }
    bare_ms = std::min(bare_ms, ms_since(start));
  }
  return best;
}

}  // namespace

int main() {
  std::random_device seed;
  const auto root =
      std::filesystem::temp_directory_path() / ("keltrin-bench-commands-" + std::to_string(seed()));
  database::Database db = bench::fill_library(root / "library", "s", kScripts, kActions);

  QuietFrontEnd front_end;
  shell::ShellBuilder builder;
  builder.invoke_handler(std::make_unique<app::CommandDispatcher>());
  auto shell = builder.build(shell::AppContext{}, front_end, front_end);
  if (!shell) {
    std::fprintf(stderr, "cannot build the shell: %s\n", shell.error().c_str());
    return 1;
  }
  (*shell)->app().manage(std::make_shared<database::Database>(db));
  if (!reset_peak()) std::fprintf(stderr, "the peak cannot be reset here: it covers the whole run\n");

  double binary_bare_ms = 0;
  double bare_ms = 0;
  const Listing binary = measure(**shell, db, "list_scripts_binary", binary_bare_ms);
  const Listing list = measure(**shell, db, "list_scripts", bare_ms);
  std::printf("command list binary: %.0f ms (%.2fx bare), peak %.0f MB for a %.1f MB reply\n", binary.ms,
              binary.ms / binary_bare_ms, binary.peak / kMiB, binary.reply_bytes / kMiB);
  std::printf("command bare read: %.0f ms for %d scripts of %d actions\n", bare_ms, kScripts, kActions);

  shell->reset();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  std::printf("command list: %.0f ms (%.2fx bare), peak %.0f MB for a %.1f MB reply\n", list.ms,
              list.ms / bare_ms, list.peak / kMiB, list.reply_bytes / kMiB);
  return 0;
}
