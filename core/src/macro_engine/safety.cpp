#include "macro_engine/safety.h"

namespace keltrin::macro_engine {

SafetySettings default_safety_settings() {
  return SafetySettings{};
}

SafetyStore::SafetyStore()
    : settings_(default_safety_settings()),
      allowlist_(std::make_shared<const std::vector<std::string>>(settings_.target_app_allowlist)) {}

void SafetyStore::store(SafetySettings settings) {
  // Copied before the lock, so that the store holds it no longer than before.
  auto snapshot = std::make_shared<const std::vector<std::string>>(settings.target_app_allowlist);
  {
    std::unique_lock lock(mutex_);
    std::swap(settings_, settings);
    // Published with the value under the lock: two stores publish in the order they stored, and the
    // hook thread never sees a list the executor's settings do not hold.
    allowlist_.store(std::move(snapshot), std::memory_order_release);
  }
  // `settings` now holds the old value; its list is freed here, outside the lock.
}

std::uint32_t SafetyStore::max_actions_per_second() const {
  return read()->max_actions_per_second;
}

std::vector<std::string> SafetyStore::target_app_allowlist() const {
  return read()->target_app_allowlist;
}

bool SafetyStore::readers_held_back() const {
  if (!mutex_.try_lock_shared()) return true;
  mutex_.unlock_shared();
  return false;
}

SafetyStore& safety_settings() {
  // Never destroyed: the detached executor and hook threads may read it while the process exits.
  static SafetyStore& store = *new SafetyStore();
  return store;
}

void store_safety_settings(SafetySettings settings) {
  safety_settings().store(std::move(settings));
}

}  // namespace keltrin::macro_engine
