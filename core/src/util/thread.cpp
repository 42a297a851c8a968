/*
 * Implements Thread and the spawn functions on POSIX threads. spawn_thread boxes the body on the
 * heap and hands the box to pthread_create, and run_body takes ownership of it on the new thread;
 * if creation fails, the spawner frees it instead. A Thread holds its pthread id behind handle_,
 * and join and detach each release it. A null handle_ is what makes a Thread not joinable, so
 * joining or detaching twice does nothing. spawn_detached is spawn_thread followed by detach.
 */
#include "util/thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace keltrin::util {

// POSIX threads exist in both builds (winpthreads under mingw's posix thread model) and, unlike
// std::thread, take a stack size.
struct Thread::Handle {
  pthread_t id;
};

namespace {

void* run_body(void* raw) {
  // Takes ownership of the box spawn_thread allocated, so the body is destroyed on this thread
  // once it has run.
  std::unique_ptr<std::move_only_function<void()>> body(static_cast<std::move_only_function<void()>*>(raw));
  (*body)();
  return nullptr;
}

}  // namespace

Thread::Thread() = default;
Thread::Thread(Thread&&) noexcept = default;

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    // A thread this object still holds is joined before the other's is taken, as the destructor
    // would do; the moved-from object is left with a null handle.
    if (joinable()) join();
    handle_ = std::move(other.handle_);
  }
  return *this;
}

Thread::~Thread() {
  if (joinable()) join();
}

bool Thread::joinable() const {
  return handle_ != nullptr;
}

void Thread::join() {
  if (!handle_) return;
  pthread_join(handle_->id, nullptr);
  handle_.reset();
}

void Thread::detach() {
  if (!handle_) return;
  pthread_detach(handle_->id);
  handle_.reset();
}

Result<Thread> spawn_thread(StackSize stack, std::move_only_function<void()> body) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) {
    return Err(std::string("failed to spawn thread: ") + std::strerror(rc));
  }
  pthread_attr_setstacksize(&attr, static_cast<std::size_t>(stack));
  auto* owned = new std::move_only_function<void()>(std::move(body));
  pthread_t id;
  const int rc = pthread_create(&id, &attr, run_body, owned);
  // The attributes are only read during creation, so they are destroyed before the result is
  // checked.
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // No thread received the box, so it is freed here.
    delete owned;
    return Err(std::string("failed to spawn thread: ") + std::strerror(rc));
  }
  Thread thread;
  thread.handle_ = std::make_unique<Thread::Handle>(Thread::Handle{id});
  return thread;
}

void exit_for_failed_spawn(const std::system_error& error) {
  const std::string line = std::string("failed to spawn thread: ") + error.what() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::_Exit(101);
}

Result<void> spawn_detached(StackSize stack, std::move_only_function<void()> body) {
  KELTRIN_TRY_ASSIGN(Thread thread, spawn_thread(stack, std::move(body)));
  thread.detach();
  return {};
}

}  // namespace keltrin::util
