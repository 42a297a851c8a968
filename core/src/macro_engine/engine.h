// The macro engine's front door: the command type, the channel to the executor and its one start.
//
// The executor thread is the only receiver of `EngineCommand`s; every other thread talks to it through
// `send_start_command` and `send_stop_command`, which start the engine first if need be. The engine
// starts at most once per process: the first completed `start_engine` asks for the 1 ms system timer,
// creates the command channel, fills the set-once sending cell (SENDER) and starts the executor thread
// (2 MiB stack, detached, never joined). There is no way back: the thread, the channel and the timer
// resolution last until the process ends.
//
// `Engine` is that behaviour as an instance, so that tests can give it their own thread control and
// executor body; `engine()` and the three free functions are the process-wide one.
//
// Thread safety: every function here may be called from any thread at any time (except
// stop_and_wait_released from the executor thread itself); none takes a lock of the program, and
// none blocks beyond a short queue lock but stop_and_wait_released, which waits at most its bound.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <variant>

#include "platform/thread_control.h"
#include "util/channel.h"

namespace keltrin::records {
struct MacroScript;
}

namespace keltrin::macro_engine {

// Play this macro from its first action, replacing whatever is playing.
struct StartCommand {
  std::shared_ptr<const records::MacroScript> script;
};
// Stop playing and let go of everything held.
struct StopCommand {
  // Called on the executor thread once the releases have gone to the system; empty for an ordinary
  // Stop. Set by the program's own Stop before it ends, which telemetry does not report.
  std::function<void()> released = {};
};

using EngineCommand = std::variant<StartCommand, StopCommand>;
using CommandSender = util::Sender<EngineCommand>;
using CommandReceiver = util::Receiver<EngineCommand>;

class Engine {
 public:
  // The body of the executor thread; it owns the receiving end.
  using ExecutorBody = std::function<void(CommandReceiver)>;

  Engine(platform::ThreadControl& thread_control, ExecutorBody executor_body);
  // Drops the sending end, which closes the channel and so ends a test's executor thread. The
  // process-wide engine is never destroyed.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Makes sure the executor thread runs; does nothing once the engine has started.
  void start();
  // Start the engine if need be, then send; failures are logged and the message dropped.
  void send_start(std::shared_ptr<const records::MacroScript> script);
  void send_stop();
  bool started() const;
  // Sends a Stop and waits until the executor has let go of what the macro held, at most `bound`;
  // gives whether it did in time. Returns at once when the engine never started: nothing is held.
  bool stop_and_wait_released(std::chrono::nanoseconds bound);

 private:
  void send(EngineCommand command, const char* failure_line);

  platform::ThreadControl& thread_control_;
  ExecutorBody executor_body_;
  std::atomic<CommandSender*> sender_{nullptr};
};

// How long the program waits, before it ends, for the executor to let go of held input.
inline constexpr std::chrono::milliseconds kExitReleaseBound{200};

// The process-wide engine, running the real executor (`run_executor`); never destroyed. It is the
// process's exit preparation (platform/process_launch.h): stop_and_wait_released within
// kExitReleaseBound.
Engine& engine();
void start_engine();
void send_start_command(std::shared_ptr<const records::MacroScript> script);
void send_stop_command();

}  // namespace keltrin::macro_engine
