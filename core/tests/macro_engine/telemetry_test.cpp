#include "macro_engine/telemetry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logging/log.h"
#include "util/thread.h"

namespace keltrin::macro_engine {
namespace {

using ::testing::ElementsAre;

TEST(TelemetryJson, WritesEventFirstThenFieldsInOrder) {
  struct Case {
    TelemetryEvent event;
    std::string json;
  };
  const std::vector<Case> cases = {
      {MacroStarted{"Demo", 0}, R"({"event":"macro_started","name":"Demo","loop_count":0})"},
      {MacroStarted{"Demo", 1}, R"({"event":"macro_started","name":"Demo","loop_count":1})"},
      {MacroStarted{"x", std::numeric_limits<std::uint64_t>::max()},
       R"({"event":"macro_started","name":"x","loop_count":18446744073709551615})"},
      {MacroStopped{"stop_command"}, R"({"event":"macro_stopped","reason":"stop_command"})"},
      {MacroError{"boom"}, R"({"event":"macro_error","message":"boom"})"},
      // Quotes, backslashes and control characters are escaped; UTF-8 passes through as it is.
      {MacroStarted{"say \"hi\"\\\n\x01 \xC3\xA9", 2},
       "{\"event\":\"macro_started\",\"name\":\"say \\\"hi\\\"\\\\\\n\\u0001 \xC3\xA9\",\"loop_count\":2}"},
  };
  for (const auto& c : cases) EXPECT_EQ(telemetry_json(c.event), c.json);
}

// Records what the telemetry thread emits, and can be told to fail.
class RecordingEmitter final : public TelemetryEmitter {
 public:
  Result<void> emit(std::string_view name, std::string_view payload) override {
    std::lock_guard lock(mutex);
    emitted.emplace_back(std::string(name), std::string(payload));
    if (emitted.size() == fail_on) return Err("window gone");
    return {};
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> emitted;
  std::size_t fail_on = 0;
};

TEST(ForwardTelemetry, EmitsEveryEventInOrderPastFailuresUntilClosed) {
  auto [tx, rx] = util::make_channel<TelemetryEvent>();
  auto hub = std::make_unique<TelemetryHub>();
  hub->set_telemetry_sender(std::move(tx));
  hub->send(MacroStarted{"a", 1});
  hub->send(MacroStopped{"stop_command"});
  hub->send(MacroStarted{"b", 0});
  RecordingEmitter emitter;
  emitter.fail_on = 2;
  platform::RecordingThreadControl control(false);  // a refusal is ignored
  auto thread = util::spawn_thread(util::StackSize::k2MiB, [&, rx = std::move(rx)]() mutable {
    forward_telemetry(emitter, std::move(rx), control);
  });
  ASSERT_TRUE(thread);
  // Destroying the hub drops the last sending end: the thread drains the channel and returns.
  hub.reset();
  thread->join();
  EXPECT_THAT(control.priorities(), ElementsAre(platform::kThreadPriorityLowest));
  EXPECT_THAT(emitter.emitted,
              ElementsAre(
                  std::pair<std::string, std::string>{
                      "runtime-telemetry", R"({"event":"macro_started","name":"a","loop_count":1})"},
                  std::pair<std::string, std::string>{"runtime-telemetry",
                                                      R"({"event":"macro_stopped","reason":"stop_command"})"},
                  std::pair<std::string, std::string>{
                      "runtime-telemetry", R"({"event":"macro_started","name":"b","loop_count":0})"}));
}

TEST(TelemetryHub, SecondSenderIsRefusedAndTheFirstKept) {
  logging::CaptureSink capture;
  auto [first_tx, first_rx] = util::make_channel<TelemetryEvent>();
  auto [second_tx, second_rx] = util::make_channel<TelemetryEvent>();
  TelemetryHub hub;
  hub.set_telemetry_sender(std::move(first_tx));
  hub.set_telemetry_sender(std::move(second_tx));
  EXPECT_THAT(capture.messages("keltrin_lib::macro_engine"),
              ElementsAre("[macro_engine] Telemetry sender already set"));
  hub.send(MacroStopped{"stop_command"});
  EXPECT_TRUE(first_rx.try_recv());
  EXPECT_EQ(second_rx.try_recv().error(), util::RecvError::Closed) << "the refused sender was dropped";
}

TEST(TelemetryHub, WithoutSenderDropsSilentlyAndWithoutReceiverLogsEachFailure) {
  logging::CaptureSink capture;
  TelemetryHub empty;
  empty.send(MacroStopped{"stop_command"});
  EXPECT_TRUE(capture.events().empty());

  auto [tx, rx] = util::make_channel<TelemetryEvent>();
  TelemetryHub orphaned;
  orphaned.set_telemetry_sender(std::move(tx));
  { auto drop = std::move(rx); }
  orphaned.send(MacroStopped{"stop_command"});
  orphaned.send(MacroStarted{"a", 1});
  EXPECT_THAT(capture.messages("keltrin_lib::macro_engine"),
              ElementsAre("[macro_engine] Failed to send telemetry event: sending on a closed channel",
                          "[macro_engine] Failed to send telemetry event: sending on a closed channel"));
}

}  // namespace
}  // namespace keltrin::macro_engine
