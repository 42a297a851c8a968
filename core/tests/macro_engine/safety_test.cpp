#include "macro_engine/safety.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace keltrin::macro_engine {
namespace {

TEST(SafetyStore, StartsWithTheDefaults) {
  SafetyStore store;
  EXPECT_EQ(store.max_actions_per_second(), 0u);
  EXPECT_TRUE(store.read()->emergency_kill_switch_enabled);
  EXPECT_TRUE(store.target_app_allowlist().empty());
}

TEST(SafetyStore, StoreReplacesTheWholeValue) {
  SafetyStore store;
  store.store(SafetySettings{5, false, {"notepad", "notepad"}});
  EXPECT_EQ(*store.read(), (SafetySettings{5, false, {"notepad", "notepad"}}));
  EXPECT_EQ(store.max_actions_per_second(), 5u);
  store.store(SafetySettings{4294967295u, true, {}});
  EXPECT_EQ(*store.read(), (SafetySettings{4294967295u, true, {}}));
  EXPECT_TRUE(store.target_app_allowlist().empty()) << "an empty list allows every program again";
}

TEST(SafetyStore, ProcessWideStoreIsOneValue) {
  SafetyStore& global = safety_settings();
  EXPECT_EQ(&global, &safety_settings());
  const SafetySettings before = *global.read();
  store_safety_settings(SafetySettings{7, true, {"a.exe"}});
  EXPECT_EQ(global.max_actions_per_second(), 7u);
  store_safety_settings(before);
}

// Spins (yielding, no sleep) until the writer thread is waiting for the lock: from then on new
// readers are turned away.
void wait_until_writer_waits(WriterFirstSharedMutex& mutex) {
  while (mutex.try_lock_shared()) {
    mutex.unlock_shared();
    std::this_thread::yield();
  }
}

TEST(WriterFirstSharedMutex, WriterWaitsForReadersInsideAndGoesBeforeNewOnes) {
  WriterFirstSharedMutex mutex;
  std::shared_lock reader(mutex);
  EXPECT_FALSE(mutex.try_lock()) << "no writer while a reader is inside";
  std::atomic<bool> written = false;
  std::thread writer([&] {
    std::unique_lock lock(mutex);
    written = true;
  });
  wait_until_writer_waits(mutex);
  EXPECT_FALSE(written) << "the writer waits for the reader inside";
  EXPECT_FALSE(mutex.try_lock_shared()) << "a waiting writer keeps new readers out";
  reader.unlock();
  writer.join();
  EXPECT_TRUE(written);
  EXPECT_TRUE(mutex.try_lock_shared()) << "readers come back once the writer is done";
  mutex.unlock_shared();
}

TEST(WriterFirstSharedMutex, ReadersShare) {
  WriterFirstSharedMutex mutex;
  std::shared_lock a(mutex);
  ASSERT_TRUE(mutex.try_lock_shared());
  mutex.unlock_shared();
}

TEST(SafetyStore, StoreDuringAHeldReadLandsAfterTheReadEnds) {
  SafetyStore store;
  std::atomic<bool> stored = false;
  std::thread writer;
  {
    auto guard = store.read();  // as the executor does across its throttle sleep
    writer = std::thread([&] {
      store.store(SafetySettings{1, true, {}});
      stored = true;
    });
    // Whatever the writer does meanwhile, the value read under the guard stays the old one.
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    EXPECT_FALSE(stored);
    EXPECT_EQ(guard->max_actions_per_second, 0u);
  }
  writer.join();
  EXPECT_TRUE(stored);
  EXPECT_EQ(store.max_actions_per_second(), 1u);
}

}  // namespace
}  // namespace keltrin::macro_engine
