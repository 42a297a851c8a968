// spawn_thread: starts a thread with a stack of a chosen size, which std::thread cannot do.
//
// The runtime's long-lived threads (executor, hook, telemetry) run with 2 MiB stacks and are detached:
// they live until the process ends and are never joined. Work threads that need deep stacks use 8 MiB.
// A `Thread` returned by `spawn_thread` is joinable; `detach` lets it go.
//
// Thread safety: spawn_thread may be called from any thread. A Thread object is used by one thread at
// a time, like std::thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <system_error>

#include "util/result.h"

namespace keltrin::util {

enum class StackSize : std::size_t {
  k2MiB = std::size_t{2} << 20,
  k8MiB = std::size_t{8} << 20,
};

class Thread {
 public:
  Thread();
  Thread(Thread&&) noexcept;
  Thread& operator=(Thread&&) noexcept;
  // A thread still joinable at destruction is joined, so that no body outlives what it refers to
  // by accident; detach first to let it run on.
  ~Thread();

  bool joinable() const;
  void join();
  void detach();

  struct Handle;

 private:
  friend Result<Thread> spawn_thread(StackSize, std::move_only_function<void()>);
  std::unique_ptr<Handle> handle_;
};

// Starts `body` on a new thread with the given stack size. Fails with the system's reason
// ("failed to spawn thread: ...") when the thread cannot be created.
Result<Thread> spawn_thread(StackSize stack, std::move_only_function<void()> body);

// Starts `body` on a new detached thread; fails as spawn_thread does.
Result<void> spawn_detached(StackSize stack, std::move_only_function<void()> body);

// For the places that create a std::thread, whose constructor throws std::system_error when the
// system refuses: a thread the program needs is a broken invariant, so this writes
// "failed to spawn thread: <the system's reason>" on standard error and ends the process with exit
// code 101, as a panic does.
[[noreturn]] void exit_for_failed_spawn(const std::system_error& error);

}  // namespace keltrin::util
