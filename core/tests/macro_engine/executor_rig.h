// A whole executor on virtual time: VirtualTime for clock, commands and sleeps, the stand-in SendInput
// stamping every batch with virtual time, the fallback input over it, a telemetry recorder and a
// safety store of its own. Tests script commands, call run(), then read what went out and when.
//
// Thread safety: none; one test thread.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "macro_engine/executor.h"
#include "macro_engine/safety.h"
#include "macro_engine/telemetry.h"
#include "macro_engine/virtual_time.h"
#include "platform/fallback_input.h"
#include "platform/standin/input_sink.h"
#include "records/macro_script.h"

namespace keltrin::macro_engine::testing {

using platform::InputRecord;

// Virtual time charges each try-receive and pause a little, so an action begins a few hundred
// nanoseconds after its instant; never before it.
inline constexpr Duration kSlack = 5 * kUs;

// A key record by scan code, as the executor builds them.
InputRecord key_record(std::uint16_t scan, bool up = false, bool extended = false);
InputRecord button_record(std::uint32_t flag);
InputRecord move_record(std::int32_t dx, std::int32_t dy);

std::shared_ptr<const records::MacroScript> macro(std::vector<records::ActionPayload> actions,
                                                  std::uint64_t loop_count = 1, std::string name = "m");
inline EngineCommand start(std::shared_ptr<const records::MacroScript> script) {
  return StartCommand{std::move(script)};
}
inline EngineCommand stop() {
  return StopCommand{};
}

class RecordingTelemetry final : public TelemetrySink {
 public:
  struct Entry {
    Duration at;  // since the origin
    TelemetryEvent event;
    std::size_t batches_before;  // how many SendInput batches had gone out when it was sent
  };
  RecordingTelemetry(VirtualTime& time, platform::standin::StandinInputSink& sink)
      : time_(time), sink_(sink) {}
  void send(TelemetryEvent event) override {
    entries.push_back(Entry{time_.elapsed(), std::move(event), sink_.batches().size()});
  }
  std::vector<Entry> entries;

 private:
  VirtualTime& time_;
  platform::standin::StandinInputSink& sink_;
};

struct ExecutorRig {
  ExecutorRig();

  // Runs the executor until every scripted command has been handled and it is idle again.
  void run();

  // Each batch SendInput was offered, with its instant as an offset from the origin.
  struct Batch {
    Duration at;
    std::vector<InputRecord> records;
  };
  std::vector<Batch> batches() const;
  // Every record that went out, in order.
  std::vector<InputRecord> records() const { return sink.accepted_records(); }

  VirtualTime time;
  platform::standin::StandinInputSink sink;
  platform::SendInputFallback fallback;
  RecordingTelemetry telemetry;
  SafetyStore safety;
  // Virtual time each SendInput call takes.
  Duration send_cost = 0;
  // What the executor is told its thread measured of the timer before it started.
  Duration start_wake_lateness = 0;
};

}  // namespace keltrin::macro_engine::testing
