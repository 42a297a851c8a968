#include "macro_engine/executor_rig.h"

#include <chrono>

namespace keltrin::macro_engine::testing {

InputRecord key_record(std::uint16_t scan, bool up, bool extended) {
  return InputRecord::keyboard(0, scan,
                               platform::kKeyEventScanCode | (up ? platform::kKeyEventKeyUp : 0) |
                                   (extended ? platform::kKeyEventExtendedKey : 0));
}

InputRecord button_record(std::uint32_t flag) {
  return InputRecord::mouse(0, 0, 0, flag);
}

InputRecord move_record(std::int32_t dx, std::int32_t dy) {
  return InputRecord::mouse(dx, dy, 0, platform::kMouseEventMove);
}

std::shared_ptr<const records::MacroScript> macro(std::vector<records::ActionPayload> actions,
                                                  std::uint64_t loop_count, std::string name) {
  auto script = std::make_shared<records::MacroScript>();
  script->name = std::move(name);
  script->loop_count = loop_count;
  for (auto& payload : actions) script->actions.push_back(records::MacroAction{std::move(payload)});
  return script;
}

ExecutorRig::ExecutorRig()
    : sink([this] {
        const auto stamp = std::chrono::nanoseconds(time.now());
        time.advance(send_cost);
        return stamp;
      }),
      fallback(sink,
               [] {
                 return platform::ScreenSize{1920, 1080};
               }),
      telemetry(time, sink) {}

void ExecutorRig::run() {
  const ExecutorDeps deps{
      .clock = time,
      .thread_control = time,
      .input_sink = sink,
      .fallback_input = fallback,
      .telemetry = telemetry,
      .safety = safety,
      .start_wake_lateness = start_wake_lateness,
  };
  run_executor(deps, time);
}

std::vector<ExecutorRig::Batch> ExecutorRig::batches() const {
  std::vector<Batch> out;
  for (const auto& batch : sink.batches())
    out.push_back(Batch{batch.time.count() - time.origin(), batch.records});
  return out;
}

}  // namespace keltrin::macro_engine::testing
