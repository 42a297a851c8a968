#include "macro_engine/engine.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "logging/log.h"
#include "macro_engine/executor.h"
#include "macro_engine/key_names.h"
#include "macro_engine/log_target.h"
#include "platform/process_launch.h"
#include "util/thread.h"

namespace keltrin::macro_engine {

Engine::Engine(platform::ThreadControl& thread_control, ExecutorBody executor_body)
    : thread_control_(thread_control), executor_body_(std::move(executor_body)) {}

Engine::~Engine() {
  delete sender_.load();
}

bool Engine::started() const {
  return sender_.load(std::memory_order_acquire) != nullptr;
}

void Engine::start() {
  if (started()) return;
  thread_control_.begin_1ms_timer_resolution();
  auto [sender, receiver] = util::make_channel<EngineCommand>();
  auto* boxed = new CommandSender(std::move(sender));
  CommandSender* expected = nullptr;
  if (!sender_.compare_exchange_strong(expected, boxed, std::memory_order_acq_rel)) {
    // Another thread started the engine in the meantime; its channel and thread are the ones.
    delete boxed;
    LOG_ERROR(kLogTarget, "[macro_engine] failed to set SENDER");
    return;
  }
  auto spawned = util::spawn_detached(
      util::StackSize::k2MiB,
      [body = executor_body_, receiver = std::move(receiver)]() mutable { body(std::move(receiver)); });
  if (!spawned) {
    // Without its executor the program cannot play anything, and every later send would pile up.
    LOG_ERROR(kLogTarget, "[macro_engine] {}", spawned.error());
    std::abort();
  }
}

void Engine::send(EngineCommand command, const char* failure_line) {
  start();
  CommandSender* sender = sender_.load(std::memory_order_acquire);
  if (sender == nullptr) {
    LOG_ERROR(kLogTarget, "[macro_engine] Sender not initialized");
    return;
  }
  if (auto sent = sender->send(std::move(command)); !sent) {
    LOG_ERROR(kLogTarget, fmt::runtime(failure_line), sent.error());
  }
}

void Engine::send_start(std::shared_ptr<const records::MacroScript> script) {
  send(StartCommand{std::move(script)}, "[macro_engine] Failed to send start command: {}");
}

void Engine::send_stop() {
  send(StopCommand{}, "[macro_engine] Failed to send stop command: {}");
}

bool Engine::stop_and_wait_released(std::chrono::nanoseconds bound) {
  if (!started()) return true;
  // Shared with the executor, which may call it after this wait has given up and returned.
  struct Released {
    std::mutex mutex;
    std::condition_variable done;
    bool released = false;
  };
  auto state = std::make_shared<Released>();
  send(StopCommand{[state] {
         {
           std::lock_guard lock(state->mutex);
           state->released = true;
         }
         state->done.notify_all();
       }},
       "[macro_engine] Failed to send stop command: {}");
  std::unique_lock lock(state->mutex);
  return state->done.wait_for(lock, bound, [&] { return state->released; });
}

Engine& engine() {
  static Engine* instance = [] {
    auto* created = new Engine(platform::system_thread_control(),
                               [](CommandReceiver receiver) { run_executor(std::move(receiver)); });
    // Every road by which the program ends its own process goes through the preparation: a key the
    // macro holds down would otherwise stay down system-wide. The wait is bounded because the
    // executor may be in a throttle sleep of up to a second, and ending matters more.
    platform::set_exit_preparation([] { (void)engine().stop_and_wait_released(kExitReleaseBound); });
    return created;
  }();
  return *instance;
}

void start_engine() {
  engine().start();
}

void send_start_command(std::shared_ptr<const records::MacroScript> script) {
  engine().send_start(std::move(script));
}

void send_stop_command() {
  engine().send_stop();
}

}  // namespace keltrin::macro_engine
