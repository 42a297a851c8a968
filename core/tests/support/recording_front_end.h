// A front end's two seams for tests that build a real shell: it records every event, name and
// payload, in the order emitted, and counts restarts instead of restarting.
//
// Thread safety: emit, restart and events may be called from any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value.h"
#include "shell/invoke.h"

namespace keltrin::testing {

class RecordingFrontEnd final : public shell::EventEmitter, public shell::Restarter {
 public:
  void emit(std::string_view event, const json::Value& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
  }
  void restart() override { ++restarts; }

  std::vector<std::pair<std::string, json::Value>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  std::atomic<int> restarts{0};

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, json::Value>> events_;
};

}  // namespace keltrin::testing
