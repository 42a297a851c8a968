// The threads that carry update traffic (checks, downloads, installs: the start-up check and the
// updater plugin's calls), apart from the run time's blocking pool, which serves the library's
// commands. A server that answers slowly or not at all holds these threads, and never the threads
// that listing or saving a macro needs.
//
// Each call is asked with its deadline: the moment it was asked plus its bound (updater.h), by
// which a thread must have taken it. Calls beyond the four threads wait in the order they came; one
// that no thread has taken by its deadline ends there with the words its request would have ended
// with, and one that runs is held to the same bound by its client (its limits count from the same
// moment, CallStart). So every call ends within its bound from the moment it was asked, however
// many are asked.
//
// When the program closes (Shell::close: the harness's input has ended, the window was closed),
// every call still held ends at once with "the program is closing": a waiting one never runs, a
// running one is told to stop and answered without waiting for it. The threads go on only until
// their work has seen the stop; the process ends without waiting for them. The threads belong to
// the application (its shared state, made on first use); their work must never rely on the run
// time, which may go first.
//
// Thread safety: ask_update_call may be called from any thread, the update threads included.
// CallQueue is not thread-safe; UpdateThreads guards it with its lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "shell/invoke.h"
#include "shell/runtime.h"
#include "shell/updater/http_client.h"

namespace keltrin::shell::updater {

inline constexpr std::size_t kUpdateThreads = 4;

// How a call ended without running to its end.
enum class CallEnd {
  kLate,     // no thread took it by its deadline
  kClosing,  // the program closed first, or while it ran
};

struct UpdateCall {
  using Clock = TransferWatch::Clock;
  Clock::time_point deadline = Clock::time_point::max();  // max: it may wait as long as it takes
  std::string late;                                       // its failure when it ends kLate
  // The call's work, on an update thread; the stop is asked when the program closes.
  std::function<void(const std::stop_token&)> run;
  // Called instead of run when the call ends waiting (kLate with `late`, kClosing with
  // kClosingText), and beside run when the program closes while it runs.
  std::function<void(CallEnd, const std::string&)> end;
};

// The waiting calls, on the time it is given: the update threads' order without the threads.
class CallQueue {
 public:
  using Clock = UpdateCall::Clock;

  void ask(UpdateCall call) { waiting_.push_back(std::move(call)); }
  // The calls whose deadline has come at `now`, in the order they were asked, taken out.
  std::vector<UpdateCall> take_late(Clock::time_point now);
  // The call asked first, for a thread that is free.
  std::optional<UpdateCall> next();
  // The nearest deadline of a waiting call (not always the first one's: bounds differ by kind).
  std::optional<Clock::time_point> next_deadline() const;
  std::vector<UpdateCall> take_all();
  bool empty() const { return waiting_.empty(); }

 private:
  std::deque<UpdateCall> waiting_;
};

// `threads` threads serving one CallQueue, and one more that ends the calls that wait past their
// deadline.
class UpdateThreads {
 public:
  explicit UpdateThreads(std::size_t threads = kUpdateThreads);
  // Lets the calls asked so far run or end (unless closed before), then joins the threads.
  ~UpdateThreads();
  UpdateThreads(const UpdateThreads&) = delete;
  UpdateThreads& operator=(const UpdateThreads&) = delete;

  // Once closed, the call ends at once (kClosing) without running.
  void ask(UpdateCall call);
  // Ends every call held, waiting or running, with kClosing, and asks the running ones to stop.
  // Idempotent.
  void close();

 private:
  struct Running {
    std::stop_source stop;
    std::function<void(CallEnd, const std::string&)> end;
  };
  void serve();
  void watch_deadlines();

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable deadlines_;
  std::condition_variable idle_;
  CallQueue queue_;
  std::list<Running> running_;
  bool closed_ = false;
  ThreadPool pool_;  // last: its threads are joined before the rest goes
};

// Asks `call` on the application's update threads.
void ask_update_call(const AppHandle& app, UpdateCall call);

}  // namespace keltrin::shell::updater
