#include "shell/runtime.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "logging/log.h"
#include "util/thread.h"

namespace keltrin::shell {
namespace {
constexpr std::string_view kTarget = "keltrin_lib::shell";
}

ThreadPool::ThreadPool(std::size_t threads, std::string_view name, ThreadStarter start) : name_(name) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
    try {
      threads_.push_back(start ? start([this] { loop(); }) : std::thread([this] { loop(); }));
    } catch (const std::system_error& error) {
      // Without its workers the program cannot answer a single library command: a broken invariant
      // that ends it. Unwinding would only abort in the destructor of the threads already made, with
      // no word of why, so end here with the reason.
      util::exit_for_failed_spawn(error);
    }
    ids_.push_back(threads_.back().get_id());
  }
}

ThreadPool::~ThreadPool() {
  shutdown();
}

bool ThreadPool::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

bool ThreadPool::owns_current_thread() const {
  std::lock_guard lock(mutex_);
  return std::find(ids_.begin(), ids_.end(), std::this_thread::get_id()) != ids_.end();
}

void ThreadPool::shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void ThreadPool::loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (const std::exception& error) {
      LOG_ERROR(kTarget, "{} task panicked: {}", name_, error.what());
    } catch (...) {
      LOG_ERROR(kTarget, "{} task panicked", name_);
    }
  }
}

namespace {
std::size_t default_workers() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4);
}
}  // namespace

Runtime::Runtime(Options options)
    : workers_(options.workers ? options.workers : default_workers(), "worker"),
      blocking_(options.blocking_threads, "blocking") {}

Runtime::~Runtime() {
  // Blocking work still queued posts its continuation to the workers, so they stop last.
  blocking_.shutdown();
  workers_.shutdown();
}

void Runtime::spawn(std::function<void()> task) {
  workers_.submit(std::move(task));
}

std::string Runtime::panic_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return std::string("task panicked: ") + e.what();
  } catch (...) {
    return "task panicked";
  }
}

}  // namespace keltrin::shell
