// The user's safety limits as the running program holds them: one `SafetySettings` value behind a
// reader-writer lock, replaced whole by `store_safety_settings` and read by the executor (the cap on
// actions per second, once for every action, the read lock kept across its throttle sleep) and by
// the hook thread (the target-program allow-list). They are never stored: every start begins with
// the defaults (no cap, kill switch on, empty allow-list).
//
// The hook thread does not take the lock at all: it reads the allow-list from a snapshot that each
// store publishes along with the new value. A store waits for the executor's throttle sleep (up to a
// second with a cap of one action per second), and a waiting store turns new readers away; the hook
// thread must never stand in that queue, or the emergency stop and the toggle wait with it.
//
// `SafetyStore` is the value with its lock, an instance tests build on their own; `safety_settings()`
// is the process-wide one, created on first use and never destroyed (the detached executor and hook
// threads may still read it while the process exits).
//
// Thread safety: any thread may store and read. A writer waits for the readers inside the lock (the
// executor at most one throttle interval) and, once waiting, goes before new readers. Never take
// another lock of the program while holding a read guard. `allowlist()` never waits.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "macro_engine/safety_lock.h"
#include "records/safety.h"

namespace keltrin::macro_engine {

using records::SafetySettings;

// The settings in force before the first store.
SafetySettings default_safety_settings();

class SafetyStore {
 public:
  // Holds the read lock while it lives; the settings must not be kept beyond it.
  class ReadGuard {
   public:
    const SafetySettings& operator*() const { return *settings_; }
    const SafetySettings* operator->() const { return settings_; }

   private:
    friend class SafetyStore;
    ReadGuard(WriterFirstSharedMutex& mutex, const SafetySettings& settings)
        : lock_(mutex), settings_(&settings) {}
    std::shared_lock<WriterFirstSharedMutex> lock_;
    const SafetySettings* settings_;
  };

  using Allowlist = std::shared_ptr<const std::vector<std::string>>;

  SafetyStore();

  // Replaces all three fields; waits while a reader holds the lock. No validation.
  void store(SafetySettings settings);

  // The allow-list of the last completed store, without taking the lock.
  Allowlist allowlist() const { return allowlist_.load(std::memory_order_acquire); }

  // Takes the read lock until the guard goes.
  ReadGuard read() const { return ReadGuard(mutex_, settings_); }

  // Short reads that take and release the read lock.
  std::uint32_t max_actions_per_second() const;
  std::vector<std::string> target_app_allowlist() const;

  // Whether a new reader would have to wait now: a store is inside or waiting for the readers. For
  // tests that need a store to be stuck behind a reader.
  bool readers_held_back() const;

 private:
  mutable WriterFirstSharedMutex mutex_;
  SafetySettings settings_;
  std::atomic<Allowlist> allowlist_;
};

// SAFETY_SETTINGS: the process-wide store.
SafetyStore& safety_settings();

// Replaces the process-wide settings (the `update_safety_settings` command).
void store_safety_settings(SafetySettings settings);

}  // namespace keltrin::macro_engine
