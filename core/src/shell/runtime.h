// Runtime: the asynchronous run time, a small pool of task workers and a separate blocking pool.
//
// Tasks (one per database command, the update check) run on the workers and must not block them for
// long; whatever blocks (every repository operation, downloads) goes to the blocking pool through
// spawn_blocking, whose continuation comes back to a worker with the work's outcome, so no worker
// waits for the blocking work. Both pools start work in the order it was handed to them (FIFO). That
// is what lets a caller keep an order of its own on top: hand over the next operation only when the
// previous one has finished (its continuation has run), and operations reach the blocking pool, and
// so the database, strictly in that order.
//
// An exception that escapes blocking work becomes the error of its outcome ("task panicked: ...");
// one that escapes a task is logged and the task dropped. Either way the pools go on. A thread of
// either pool that cannot be created ends the program with exit code 101 and "failed to spawn
// thread: <the system's reason>" on standard error.
//
// Thread safety: spawn and spawn_blocking may be called from any thread, including from tasks and
// blocking work. The destructor finishes the work already handed over, then joins every thread; it
// must not be called from one of the runtime's own threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "util/result.h"

namespace keltrin::shell {

// A fixed set of threads taking jobs from one FIFO queue.
class ThreadPool {
 public:
  // How the pool's threads are created: std::thread by default; tests make it fail.
  using ThreadStarter = std::function<std::thread(std::function<void()>)>;

  // A thread that cannot be created ends the program (exit code 101, "failed to spawn thread: ...").
  ThreadPool(std::size_t threads, std::string_view name, ThreadStarter start = {});
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues the job; false once the pool has begun to shut down (the job is not run).
  bool submit(std::function<void()> job);
  // Whether the calling thread is one of this pool's.
  bool owns_current_thread() const;
  // Runs the jobs still queued, then joins the threads. Idempotent.
  void shutdown();

 private:
  void loop();

  std::string name_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> ids_;
};

class Runtime {
 public:
  struct Options {
    std::size_t workers = 0;  // 0: one per processor, at least 2 and at most 4
    std::size_t blocking_threads = 4;
  };
  Runtime() : Runtime(Options{}) {}
  explicit Runtime(Options options);
  ~Runtime();

  // Runs the task on a worker.
  void spawn(std::function<void()> task);

  // Runs `work` on the blocking pool, then `then` on a worker with its value, or with the error
  // "task panicked: <what>" when it threw, or "task was cancelled" when the runtime is shutting down.
  template <class T>
  void spawn_blocking(std::function<T()> work, std::function<void(Result<T>)> then) {
    auto shared_then = std::make_shared<std::function<void(Result<T>)>>(std::move(then));
    const bool queued = blocking_.submit([this, work = std::move(work), shared_then]() mutable {
      auto outcome = run_catching(work);
      spawn([shared_then, outcome = std::move(outcome)]() mutable { (*shared_then)(std::move(outcome)); });
    });
    if (!queued) spawn([shared_then] { (*shared_then)(Err(kCancelled)); });
  }

  bool on_worker() const { return workers_.owns_current_thread(); }
  bool on_blocking_pool() const { return blocking_.owns_current_thread(); }

 private:
  static constexpr const char* kCancelled = "task was cancelled";
  static std::string panic_text(std::exception_ptr error);

  template <class T>
  static Result<T> run_catching(std::function<T()>& work) {
    try {
      if constexpr (std::is_void_v<T>) {
        work();
        return {};
      } else {
        return work();
      }
    } catch (...) {
      return Err(panic_text(std::current_exception()));
    }
  }

  ThreadPool workers_;
  ThreadPool blocking_;
};

}  // namespace keltrin::shell
