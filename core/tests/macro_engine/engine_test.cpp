#include "macro_engine/engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "logging/log.h"
#include "records/macro_script.h"
#include "util/thread.h"

namespace keltrin::macro_engine {
namespace {

using ::testing::ElementsAre;

// An executor body that forwards what it receives to the test, and counts how often it was started.
struct FakeExecutor {
  std::atomic<int> threads{0};
  util::Sender<EngineCommand> out;
  util::Receiver<EngineCommand> in;

  static FakeExecutor make() {
    auto [tx, rx] = util::make_channel<EngineCommand>();
    return FakeExecutor{{}, std::move(tx), std::move(rx)};
  }
  Engine::ExecutorBody body() {
    return [this, out = out](CommandReceiver receiver) {
      ++threads;
      while (auto command = receiver.recv()) (void)out.send(std::move(*command));
    };
  }
};

std::shared_ptr<const records::MacroScript> named(std::string name) {
  auto script = std::make_shared<records::MacroScript>();
  script->name = std::move(name);
  return script;
}

TEST(Engine, StartsOnceAndDeliversCommandsInOrder) {
  platform::RecordingThreadControl control;
  auto fake = FakeExecutor::make();
  {
    Engine engine(control, fake.body());
    EXPECT_FALSE(engine.started());
    engine.send_stop();  // a Stop before anything else starts the engine and waits for the executor
    engine.start();
    for (int i = 0; i < 10; ++i) engine.send_start(named("m" + std::to_string(i)));
    EXPECT_TRUE(engine.started());
  }
  std::vector<std::string> received;
  auto first = fake.in.recv();
  ASSERT_TRUE(first);
  EXPECT_TRUE(std::holds_alternative<StopCommand>(*first));
  for (int i = 0; i < 10; ++i) {
    auto command = fake.in.recv();
    ASSERT_TRUE(command);
    received.push_back(std::get<StartCommand>(*command).script->name);
  }
  EXPECT_EQ(received.front(), "m0");
  EXPECT_EQ(received.back(), "m9");
  EXPECT_EQ(fake.threads, 1);
  EXPECT_EQ(control.timer_resolution_requests(), 1);
}

TEST(Engine, ConcurrentStartsLeaveOneExecutor) {
  logging::CaptureSink capture;
  platform::RecordingThreadControl control;
  auto fake = FakeExecutor::make();
  {
    Engine engine(control, fake.body());
    std::atomic<bool> go{false};
    std::vector<util::Thread> starters;
    for (int i = 0; i < 8; ++i) {
      auto thread = util::spawn_thread(util::StackSize::k2MiB, [&] {
        while (!go) {
        }
        engine.start();
      });
      ASSERT_TRUE(thread);
      starters.push_back(std::move(*thread));
    }
    go = true;
    starters.clear();
    engine.send_stop();
  }
  ASSERT_TRUE(fake.in.recv());
  EXPECT_EQ(fake.threads, 1);
  // Every thread that lost the race asked for the timer too, and said so at most once each.
  const auto lines = capture.messages("keltrin_lib::macro_engine");
  EXPECT_EQ(static_cast<int>(lines.size()), control.timer_resolution_requests() - 1);
  for (const auto& line : lines) EXPECT_EQ(line, "[macro_engine] failed to set SENDER");
}

// How the program waits before it ends: for the executor's acknowledgement, at most the bound.
TEST(Engine, StopAndWaitReleasedWaitsForTheExecutorAtMostTheBound) {
  platform::RecordingThreadControl control;
  {
    Engine never_started(control, [](CommandReceiver) { FAIL() << "no executor for a wait"; });
    EXPECT_TRUE(never_started.stop_and_wait_released(std::chrono::hours(1))) << "nothing can be held";
    EXPECT_FALSE(never_started.started());
  }
  Engine acknowledging(control, [](CommandReceiver receiver) {
    while (auto command = receiver.recv())
      if (auto* stop = std::get_if<StopCommand>(&*command); stop && stop->released) stop->released();
  });
  acknowledging.start();
  EXPECT_TRUE(acknowledging.stop_and_wait_released(std::chrono::hours(1)));

  // An executor that never acknowledges, as one that does not come back in time: the wait ends.
  Engine silent(control, [](CommandReceiver receiver) {
    while (receiver.recv()) {
    }
  });
  silent.start();
  EXPECT_FALSE(silent.stop_and_wait_released(std::chrono::milliseconds(1)));
}

TEST(Engine, FailedSendIsLoggedAndReleasesTheMacro) {
  logging::CaptureSink capture;
  platform::RecordingThreadControl control;
  // An executor that ends at once: its receiving end is gone.
  Engine engine(control, [](CommandReceiver) {});
  engine.start();
  {
    auto script = named("m");
    // The thread may not have ended yet; a Start sent before that is simply delivered and dropped.
    while (capture.messages("keltrin_lib::macro_engine").empty()) engine.send_start(script);
  }
  auto script = named("late");
  engine.send_start(script);
  EXPECT_EQ(script.use_count(), 1) << "a failed send releases the macro at once";
  engine.send_stop();
  const auto lines = capture.messages("keltrin_lib::macro_engine");
  EXPECT_EQ(lines.front(), "[macro_engine] Failed to send start command: sending on a closed channel");
  EXPECT_EQ(lines.back(), "[macro_engine] Failed to send stop command: sending on a closed channel");
}

}  // namespace
}  // namespace keltrin::macro_engine
