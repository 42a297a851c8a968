// The exit preparation's cell, the same in both builds.
#include <atomic>

#include "platform/process_launch.h"

namespace keltrin::platform {
namespace {

std::atomic<void (*)()> g_exit_preparation{nullptr};

}  // namespace

void set_exit_preparation(void (*prepare)()) {
  g_exit_preparation.store(prepare, std::memory_order_release);
}

void prepare_for_exit() {
  if (auto* prepare = g_exit_preparation.load(std::memory_order_acquire)) prepare();
}

}  // namespace keltrin::platform
