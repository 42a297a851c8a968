/*
 * Runs update calls on a fixed set of pool threads that all take from one CallQueue, plus one
 * extra pool thread that ends calls whose deadline passes while they wait. The queue, the list of
 * running calls and the closed flag are shared, and every access to them is under mutex_. Three
 * condition variables wake the serving threads (work_), the deadline watcher (deadlines_) and the
 * destructor waiting for quiet (idle_). Each call's run and end are invoked only after the lock is
 * released, so a callback may itself ask a new call. close takes everything out under the lock and
 * answers it afterwards.
 */
#include "shell/updater/update_threads.h"

#include <algorithm>
#include <memory>

namespace keltrin::shell::updater {

std::vector<UpdateCall> CallQueue::take_late(Clock::time_point now) {
  std::vector<UpdateCall> late;
  // The whole deque is walked instead of stopping at the first call not yet due, because bounds
  // differ by kind and a later call can be due sooner; erase returns the next position, so the
  // asked order is kept.
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (it->deadline <= now) {
      late.push_back(std::move(*it));
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
  return late;
}

std::optional<UpdateCall> CallQueue::next() {
  if (waiting_.empty()) return std::nullopt;
  UpdateCall call = std::move(waiting_.front());
  waiting_.pop_front();
  return call;
}

std::optional<CallQueue::Clock::time_point> CallQueue::next_deadline() const {
  std::optional<Clock::time_point> nearest;
  for (const auto& call : waiting_)
    if (call.deadline != Clock::time_point::max() && (!nearest || call.deadline < *nearest))
      nearest = call.deadline;
  return nearest;
}

std::vector<UpdateCall> CallQueue::take_all() {
  std::vector<UpdateCall> all(std::make_move_iterator(waiting_.begin()),
                              std::make_move_iterator(waiting_.end()));
  waiting_.clear();
  return all;
}

namespace {

void end_late(std::vector<UpdateCall>& calls) {
  for (auto& call : calls) call.end(CallEnd::kLate, call.late);
}

}  // namespace

// The one extra pool thread is the deadline watcher, so the default of 4 servers makes a pool of
// 5.
UpdateThreads::UpdateThreads(std::size_t threads) : pool_(threads + 1, "update") {
  for (std::size_t i = 0; i < threads; ++i) pool_.submit([this] { serve(); });
  pool_.submit([this] { watch_deadlines(); });
}

UpdateThreads::~UpdateThreads() {
  {
    std::unique_lock lock(mutex_);
    // Returns once nothing waits or runs, or once closed; close then sets closed_ and wakes every
    // wait, which is what lets serve and watch_deadlines return so the pool can be shut down.
    idle_.wait(lock, [this] { return closed_ || (queue_.empty() && running_.empty()); });
  }
  close();
  pool_.shutdown();
}

void UpdateThreads::ask(UpdateCall call) {
  {
    std::lock_guard lock(mutex_);
    if (!closed_) {
      queue_.ask(std::move(call));
      // The watcher is woken too, because the new call may bring the nearest deadline forward.
      work_.notify_one();
      deadlines_.notify_one();
      return;
    }
  }
  // Answered outside the lock, so its end may ask again without deadlocking.
  call.end(CallEnd::kClosing, std::string(kClosingText));
}

void UpdateThreads::close() {
  std::vector<UpdateCall> waiting;
  std::vector<std::function<void(CallEnd, const std::string&)>> ends;
  {
    std::lock_guard lock(mutex_);
    // A second close returns here, so no call is answered twice.
    if (closed_) return;
    closed_ = true;
    waiting = queue_.take_all();
    // The Running entries stay in the list for serve to erase; only their end callbacks are
    // copied, to be called after unlocking, so a running call is answered kClosing while its run
    // may still go on.
    for (auto& running : running_) {
      running.stop.request_stop();
      ends.push_back(running.end);
    }
  }
  work_.notify_all();
  deadlines_.notify_all();
  idle_.notify_all();
  const std::string closing(kClosingText);
  for (auto& call : waiting) call.end(CallEnd::kClosing, closing);
  for (auto& end : ends) end(CallEnd::kClosing, closing);
}

void UpdateThreads::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return closed_ || !queue_.empty(); });
    if (closed_) return;
    // A call whose deadline has come is ended here as the watcher would end it, never run late.
    auto late = queue_.take_late(UpdateCall::Clock::now());
    // Due calls are taken before next, so a call past its deadline is never handed to run.
    auto call = queue_.next();
    std::optional<std::list<Running>::iterator> running;
    // The entry is added before the lock is released, so a close in between finds it and stops it;
    // std::list keeps this iterator valid while other entries are added and erased.
    if (call) running = running_.insert(running_.end(), Running{{}, call->end});
    lock.unlock();
    end_late(late);
    if (call) {
      // The work answers its own failures; one that escapes it must not cost the thread.
      try {
        call->run((*running)->stop.get_token());
      } catch (...) {
      }
      // Let go before the lock is taken again: what the call holds may take time to release.
      call.reset();
    }
    lock.lock();
    if (running) running_.erase(*running);
    // Wakes the destructor once nothing waits or runs.
    if (queue_.empty() && running_.empty()) idle_.notify_all();
  }
}

void UpdateThreads::watch_deadlines() {
  std::unique_lock lock(mutex_);
  while (!closed_) {
    if (const auto nearest = queue_.next_deadline()) {
      // A new call, a close or a spurious wake ends the wait early; the loop then recomputes the
      // nearest deadline and takes only what is due.
      deadlines_.wait_until(lock, *nearest);
    } else {
      deadlines_.wait(lock);
    }
    if (closed_) return;
    auto late = queue_.take_late(UpdateCall::Clock::now());
    if (late.empty()) continue;
    lock.unlock();
    end_late(late);
    lock.lock();
    if (queue_.empty() && running_.empty()) idle_.notify_all();
  }
}

namespace {

std::shared_ptr<UpdateThreads> update_threads(const AppHandle& app) {
  if (auto found = app.state<UpdateThreads>()) return found;
  // Two first callers at once: one set is kept, the other ends here with no work done.
  if (app.manage(std::make_shared<UpdateThreads>())) {
    std::weak_ptr<UpdateThreads> kept = app.state<UpdateThreads>();
    // The hook holds a weak pointer, so it does not keep the threads alive and does nothing once
    // they are gone; only the caller whose manage succeeded registers it, so the hook is added
    // once.
    app.on_close([kept] {
      if (auto threads = kept.lock()) threads->close();
    });
  }
  return app.state<UpdateThreads>();
}

}  // namespace

void ask_update_call(const AppHandle& app, UpdateCall call) {
  update_threads(app)->ask(std::move(call));
}

}  // namespace keltrin::shell::updater
