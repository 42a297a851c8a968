/*
 * Starts settled operations strictly in ticket order, one at a time: submit or release records a
 * ticket, and pump runs whatever is next. The Done handed to each start calls finished, which
 * advances serving_ and pumps again.
 */
#include "app/operation_queue.h"

#include <utility>

namespace keltrin::app {

void OperationQueue::Done::Release::operator()(OperationQueue* queue) const {
  queue->finished();
}

void OperationQueue::Done::operator()() {
  queue_.reset();
}

OperationQueue::Ticket OperationQueue::take() {
  std::lock_guard lock(mutex_);
  return next_ticket_++;
}

void OperationQueue::submit(Ticket ticket, Start start) {
  settle(ticket, std::move(start));
}

void OperationQueue::release(Ticket ticket) {
  settle(ticket, std::nullopt);
}

void OperationQueue::settle(Ticket ticket, std::optional<Start> start) {
  std::unique_lock lock(mutex_);
  settled_.emplace(ticket, std::move(start));
  pump(lock);
}

void OperationQueue::finished() {
  std::unique_lock lock(mutex_);
  running_ = false;
  ++serving_;
  pump(lock);
}

void OperationQueue::pump(std::unique_lock<std::mutex>& lock) {
  while (!running_) {
    auto it = settled_.find(serving_);
    if (it == settled_.end()) return;
    std::optional<Start> start = std::move(it->second);
    settled_.erase(it);
    if (!start) {
      ++serving_;
      continue;
    }
    running_ = true;
    Done done(this);
    // The lock is dropped while start runs, so a start that calls done before returning can
    // re-enter finished without deadlocking on mutex_.
    lock.unlock();
    (*start)(std::move(done));
    lock.lock();
  }
}

}  // namespace keltrin::app
