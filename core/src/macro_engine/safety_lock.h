// A reader-writer lock that lets a waiting writer in before new readers.
//
// The executor takes the read lock of the safety settings once for every action it plays and keeps
// it across its throttle sleep; with a lock that let readers overtake a waiting writer, a fast
// capped macro could keep `store_safety_settings` out indefinitely. Here a writer waits at most for
// the readers already inside.
//
// Thread safety: any thread may lock and unlock; it meets the SharedMutex requirements, so
// std::shared_lock and std::unique_lock work with it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace keltrin::macro_engine {

class WriterFirstSharedMutex {
 public:
  void lock() {
    std::unique_lock guard(mutex_);
    ++waiting_writers_;
    writer_gate_.wait(guard, [&] { return !writer_inside_ && readers_ == 0; });
    --waiting_writers_;
    writer_inside_ = true;
  }
  bool try_lock() {
    std::lock_guard guard(mutex_);
    if (writer_inside_ || readers_ != 0) return false;
    writer_inside_ = true;
    return true;
  }
  void unlock() {
    {
      std::lock_guard guard(mutex_);
      writer_inside_ = false;
    }
    writer_gate_.notify_one();
    reader_gate_.notify_all();
  }
  void lock_shared() {
    std::unique_lock guard(mutex_);
    reader_gate_.wait(guard, [&] { return !writer_inside_ && waiting_writers_ == 0; });
    ++readers_;
  }
  // Fails while a writer is inside or waiting.
  bool try_lock_shared() {
    std::lock_guard guard(mutex_);
    if (writer_inside_ || waiting_writers_ != 0) return false;
    ++readers_;
    return true;
  }
  void unlock_shared() {
    bool last = false;
    {
      std::lock_guard guard(mutex_);
      last = --readers_ == 0;
    }
    if (last) writer_gate_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable reader_gate_;
  std::condition_variable writer_gate_;
  std::size_t readers_ = 0;
  std::size_t waiting_writers_ = 0;
  bool writer_inside_ = false;
};

}  // namespace keltrin::macro_engine
