// Storage benchmark: libraries of 100, 1,000 and 10,000 scripts of 20 actions each, plus one script
// of 10,000 actions, each in a fresh database file. Times list, get, save and delete on each, and as
// the baseline reads the same rows as list with bare SQLite calls and no decoding, in the same run.
// "list" is the listing as the library commands run it: every script read, one at a time, and handed
// on (list_each); "whole list" is list(), which also keeps them all in one vector.
//
// Prints one line per figure and, last, the summary line:
//   storage: list 10k <T> ms (<R>x baseline), growth 1k->10k <G>x, save 10k-action script <S> ms
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_library.h"

namespace {

using namespace keltrin;
using records::Script;

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The fastest of `runs` timings of `work`, in milliseconds: the least disturbed by the machine.
double best_of(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, ms_since(start));
  }
  return best;
}

struct Library {
  std::filesystem::path dir;
  database::Database db;
  repository::ScriptRepo repo;
};

Library fill(const std::filesystem::path& root, const std::string& name, int scripts, int actions) {
  const auto dir = root / name;
  database::Database db = bench::fill_library(dir, name, scripts, actions);
  return {dir, db, repository::ScriptRepo(db)};
}

struct Figures {
  double list_ms, whole_list_ms, baseline_ms, get_ms, save_ms, delete_ms;
};

Figures measure(Library& lib, const std::string& label, int scripts, int actions, int samples) {
  Figures f{};
  // The listings and the baseline take turns, so that all see the same load on a shared machine.
  f.list_ms = f.whole_list_ms = f.baseline_ms = 1e300;
  for (int run = 0; run < 7; ++run) {
    f.list_ms = std::min(f.list_ms, best_of(1, [&] {
                           std::size_t actions_seen = 0;
                           if (!lib.repo.list_each([&](Script& s) { actions_seen += s.actions.size(); }))
                             std::exit(1);
                           volatile std::size_t sink = actions_seen;
                           (void)sink;
                         }));
    f.whole_list_ms = std::min(f.whole_list_ms, best_of(1, [&] {
                                 if (!lib.repo.list()) std::exit(1);
                               }));
    f.baseline_ms = std::min(f.baseline_ms, best_of(1, [&] {
                               auto guard = lib.db.lock_connection();
                               volatile std::size_t sink = bench::bare_read(guard.connection());
                               (void)sink;
                             }));
  }
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pick(0, scripts - 1);
  auto some_id = [&] { return label + "-" + std::to_string(pick(random)); };
  f.get_ms = best_of(samples, [&] {
    if (!lib.repo.get(some_id())) std::exit(1);
  });
  f.save_ms = best_of(samples, [&] {
    if (!lib.repo.save(bench::make_script(some_id(), actions))) std::exit(1);
  });
  int next_victim = 0;  // each run deletes a script that is still there
  f.delete_ms = best_of(samples, [&] {
    if (!lib.repo.remove(label + "-" + std::to_string(next_victim++))) std::exit(1);
  });
  std::printf("storage %s: list %.2f ms, baseline %.2f ms (%.2fx), whole list %.2f ms\n", label.c_str(),
              f.list_ms, f.baseline_ms, f.list_ms / f.baseline_ms, f.whole_list_ms);
  std::printf("storage %s: get %.3f ms, save %.3f ms, delete %.3f ms\n", label.c_str(), f.get_ms, f.save_ms,
              f.delete_ms);
  return f;
}

}  // namespace

int main() {
  std::random_device seed;
  const auto root =
      std::filesystem::temp_directory_path() / ("keltrin-bench-storage-" + std::to_string(seed()));
  std::filesystem::create_directories(root);

  Figures by_size[3];
  const int sizes[3] = {100, 1000, 10000};
  const char* labels[3] = {"100", "1k", "10k"};
  for (int i = 0; i < 3; ++i) {
    Library lib = fill(root, labels[i], sizes[i], 20);
    by_size[i] = measure(lib, labels[i], sizes[i], 20, 20);
  }

  Library big = fill(root, "big", 0, 0);
  const Script huge = bench::make_script("big-0", 10000);
  const double big_save_ms = best_of(3, [&] {
    if (!big.repo.save(huge)) std::exit(1);
  });
  const Figures big_figures = measure(big, "big", 1, 10000, 3);
  std::printf("storage 10k-action script: save %.2f ms\n", big_save_ms);
  (void)big_figures;

  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);

  const Figures& k10 = by_size[2];
  std::printf("storage: baseline growth 1k->10k %.2fx, whole list growth %.2fx\n",
              k10.baseline_ms / by_size[1].baseline_ms, k10.whole_list_ms / by_size[1].whole_list_ms);
  std::printf(
      "storage: list 10k %.1f ms (%.2fx baseline), growth 1k->10k %.2fx, save 10k-action script %.1f ms\n",
      k10.list_ms, k10.list_ms / k10.baseline_ms, k10.list_ms / by_size[1].list_ms, big_save_ms);
  return 0;
}
