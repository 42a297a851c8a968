// Recorders for tests that run a HookCapture on real threads against real hooks: what it sent to
// the engine (optionally passing it on to the real one), the toggle events it emitted, and the key
// records it read.
//
// Thread safety: the hook thread writes, the test thread reads; every member is locked or atomic.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "hook_capture/hook_thread.h"

namespace keltrin::hook_capture::testing {

struct CommandLog final : EngineCommands {
  // Where the commands go after being recorded; none keeps them here.
  EngineCommands* forward = nullptr;
  std::mutex mutex;
  std::vector<std::uint64_t> start_loops;
  int stops = 0;

  void start(std::shared_ptr<const MacroScript> script) override {
    {
      std::lock_guard lock(mutex);
      start_loops.push_back(script->loop_count);
    }
    if (forward != nullptr) forward->start(std::move(script));
  }
  void stop() override {
    {
      std::lock_guard lock(mutex);
      ++stops;
    }
    if (forward != nullptr) forward->stop();
  }
  std::vector<std::uint64_t> starts() {
    std::lock_guard lock(mutex);
    return start_loops;
  }
  int stop_count() {
    std::lock_guard lock(mutex);
    return stops;
  }
};

struct ToggleCounter final : UiEvents {
  std::atomic<int> toggles{0};
  bool emit(std::string_view event, std::string_view) override {
    if (event == kToggleActiveEvent) ++toggles;
    return true;
  }
};

// The hooks as the hook thread reads them, keeping a copy of every record it hands over.
struct WatchedHooks final : platform::HookEventSource {
  platform::HookEventSource& hooks;
  std::mutex mutex;
  std::vector<platform::HookEvent> seen;

  explicit WatchedHooks(platform::HookEventSource& source) : hooks(source) {}
  platform::HookPoll try_pop(platform::HookEvent& out) override {
    const platform::HookPoll poll = hooks.try_pop(out);
    if (poll == platform::HookPoll::Event) {
      std::lock_guard lock(mutex);
      seen.push_back(out);
    }
    return poll;
  }
  // The records of one kind, in the order they were handed over.
  template <class Record>
  std::vector<Record> of_kind() {
    std::lock_guard lock(mutex);
    std::vector<Record> out;
    for (const auto& e : seen) {
      if (const auto* record = std::get_if<Record>(&e)) out.push_back(*record);
    }
    return out;
  }
  std::vector<platform::KeyboardHookEvent> keys() { return of_kind<platform::KeyboardHookEvent>(); }
  std::vector<platform::MouseHookEvent> buttons() { return of_kind<platform::MouseHookEvent>(); }
};

// Polls until the condition holds; false after a deadline generous enough for a loaded machine.
template <class Condition>
bool wait_for(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace keltrin::hook_capture::testing
