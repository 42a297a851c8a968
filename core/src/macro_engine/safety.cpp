#include "macro_engine/safety.h"

namespace keltrin::macro_engine {

SafetySettings default_safety_settings() {
  return SafetySettings{};
}

void SafetyStore::store(SafetySettings settings) {
  {
    std::unique_lock lock(mutex_);
    std::swap(settings_, settings);
  }
  // `settings` now holds the old value; its list is freed here, outside the lock.
}

std::uint32_t SafetyStore::max_actions_per_second() const {
  return read()->max_actions_per_second;
}

std::vector<std::string> SafetyStore::target_app_allowlist() const {
  return read()->target_app_allowlist;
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
