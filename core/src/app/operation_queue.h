// OperationQueue: lets database operations reach the database in the order their commands arrived.
//
// The page sends library commands without waiting for earlier replies (an auto-save followed by a
// manual save of the same macro, say). Each command decodes its arguments and looks up its repository
// on the asynchronous workers, so without an order of their own two overlapping saves could reach the
// one connection in the reverse of their sending order and an older copy could overwrite a newer one.
// The dispatcher therefore takes a ticket for every database command as it arrives; the command later
// either submits its operation under that ticket or gives the ticket back. Operations are started one
// at a time, in ticket order; a ticket that is still outstanding holds back every later one.
//
// Thread safety: `take` is called on the thread that delivers commands (that thread's order is the
// arrival order); `submit` and `release` from any thread, exactly one of them once per ticket. The
// start function handed to `submit` runs on whichever thread finished the previous operation or
// submitted this one, never under the queue's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace keltrin::app {

class OperationQueue {
 public:
  using Ticket = std::uint64_t;
  // Called once it is the operation's turn; it must see to it that `done` is called exactly once when
  // the operation has finished, also when it failed. Dropping `done` uncalled counts as a call (see
  // Done), so a task that the run time throws away cannot stall the queue.
  class Done;
  using Start = std::function<void(Done done)>;

  // Marks the end of one operation; the next ticket may start once it is called or destroyed.
  class Done {
   public:
    Done(Done&&) noexcept = default;
    Done& operator=(Done&&) noexcept = default;
    ~Done() { (*this)(); }
    void operator()();

   private:
    friend class OperationQueue;
    Done(OperationQueue* queue) : queue_(queue) {}
    struct Release {
      void operator()(OperationQueue* queue) const;
    };
    std::unique_ptr<OperationQueue, Release> queue_;
  };

  Ticket take();
  // Hands over the ticket's operation.
  void submit(Ticket ticket, Start start);
  // Gives a ticket back without an operation (the command failed before reaching the database).
  void release(Ticket ticket);

 private:
  void settle(Ticket ticket, std::optional<Start> start);
  void finished();
  void pump(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  Ticket next_ticket_ = 0;
  Ticket serving_ = 0;  // the oldest ticket not yet finished
  bool running_ = false;
  // Settled tickets waiting for their turn; an empty Start marks a released ticket.
  std::map<Ticket, std::optional<Start>> settled_;
};

}  // namespace keltrin::app
