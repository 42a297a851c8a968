// Channel<T>: an unbounded first-in-first-out queue between threads, with any number of sending ends
// and one receiving end.
//
// `make_channel<T>()` gives a `Sender<T>` (copyable; every copy is a sending end) and a `Receiver<T>`
// (move-only). Sending never blocks; it fails only once the receiving end is gone. The receiver can
// wait without a limit (`recv`), until a deadline or for a duration (`recv_until`, `recv_for`), or not
// at all (`try_recv`). The channel is closed for the receiver once every sending end is gone and the
// queue is empty: messages sent before the last sender went away are still delivered. A receiver that
// sleeps on something else (a platform event with a precise timer) sets a wake hook, which the channel
// calls whenever a message is queued and when the last sender goes, and polls with `try_recv`.
//
// Thread safety: Senders may be used from any number of threads at once (a single Sender object, like
// any object, must not be assigned while another thread uses it). A Receiver belongs to one thread at a
// time. Messages from one sender arrive in the order they were sent; between senders, in the order the
// channel accepted them.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "util/result.h"

namespace keltrin::util {

// Why a receive gave no message.
enum class RecvError : std::uint8_t {
  Empty,   // nothing arrived before the deadline (or, for try_recv, nothing was waiting)
  Closed,  // every sending end is gone and nothing is left to receive
};

// The failure text of a send whose receiving end is gone.
inline constexpr const char* kChannelClosedText = "sending on a closed channel";

namespace channel_detail {

template <class T>
struct State {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  std::size_t senders = 1;
  bool receiver_alive = true;
  // Shared so that a sender can take it under the mutex and call it after letting go: a receiver
  // woken by it must not find the queue still locked.
  std::shared_ptr<const std::function<void()>> wake;
};

}  // namespace channel_detail

template <class T>
class Receiver;

template <class T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) { attach(); }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { detach(); }

  // Queues the message; fails with kChannelClosedText (and drops the message) when the receiving end
  // is gone. Never blocks beyond the short queue lock.
  Result<void> send(T message) const {
    std::shared_ptr<const std::function<void()>> wake;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return Err(kChannelClosedText);
      state_->queue.push_back(std::move(message));
      wake = state_->wake;
    }
    state_->ready.notify_one();
    if (wake) (*wake)();
    return {};
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void detach() {
    if (!state_) return;
    bool last;
    std::shared_ptr<const std::function<void()>> wake;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
      if (last) wake = state_->wake;
    }
    // The receiver may be waiting for a message that can now never come.
    if (last) state_->ready.notify_all();
    if (wake) (*wake)();
    state_.reset();
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
class Receiver {
 public:
  using Clock = std::chrono::steady_clock;

  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    close();
    state_ = std::move(other.state_);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { close(); }

  // Waits until a message arrives or the channel is closed.
  Result<T, RecvError> recv() {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
    return take(lock);
  }

  // Waits until a message arrives, the channel is closed or the deadline has passed.
  Result<T, RecvError> recv_until(Clock::time_point deadline) {
    std::unique_lock lock(state_->mutex);
    // wait_until is looped by hand: spurious wake-ups are possible, and a deadline far in the future
    // is waited for in bounded pieces so that no arithmetic inside the library can overflow.
    while (state_->queue.empty() && state_->senders != 0) {
      const auto now = Clock::now();
      if (now >= deadline) break;
      const auto piece = std::min<Clock::duration>(deadline - now, std::chrono::hours(24));
      state_->ready.wait_until(lock, now + piece);
    }
    return take(lock);
  }

  // As recv_until, for a duration counted from now; negative or zero durations do not wait, and a
  // duration too long to represent waits until a message arrives or the channel closes.
  Result<T, RecvError> recv_for(std::chrono::nanoseconds timeout) {
    const auto now = Clock::now();
    const auto room = Clock::time_point::max() - now;
    const auto deadline = timeout >= room ? Clock::time_point::max()
                                          : now + std::chrono::duration_cast<Clock::duration>(timeout);
    return recv_until(deadline);
  }

  // Whether a receive would return at once: a message is waiting or the channel is closed.
  bool ready() {
    std::lock_guard lock(state_->mutex);
    return !state_->queue.empty() || state_->senders == 0;
  }

  // Takes a waiting message without waiting.
  Result<T, RecvError> try_recv() {
    std::unique_lock lock(state_->mutex);
    return take(lock);
  }

  // From now on `wake` is called after every message is queued and when the last sending end goes
  // away, on the sending thread, after the channel's lock is let go; it may run on several senders at
  // once and must be quick. It lives as long as the channel's last end.
  void set_wake_hook(std::function<void()> wake) {
    auto shared = std::make_shared<const std::function<void()>>(std::move(wake));
    std::lock_guard lock(state_->mutex);
    state_->wake = std::move(shared);
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

  Result<T, RecvError> take(std::unique_lock<std::mutex>&) {
    if (!state_->queue.empty()) {
      // The result is built straight from the queue's front and the front popped after it: moving
      // through a local first makes g++ 12 warn, wrongly, that a held pointer may be uninitialized.
      struct PopFront {
        std::deque<T>& queue;
        ~PopFront() { queue.pop_front(); }
      } pop{state_->queue};
      return Result<T, RecvError>(std::move(state_->queue.front()));
    }
    return Unexpected<RecvError>{state_->senders == 0 ? RecvError::Closed : RecvError::Empty};
  }

  void close() {
    if (!state_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->queue);
    }
    // Queued messages are released here, outside the lock: their destructors may do anything.
    state_.reset();
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

// Creates a channel: one sending end (copy it for more) and the receiving end.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<channel_detail::State<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace keltrin::util
