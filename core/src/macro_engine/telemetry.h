// Telemetry: the executor's reports (a macro started, a macro stopped) on their way to the UI.
//
// The executor must never wait for the UI, so it drops each `TelemetryEvent` into a channel; the
// telemetry thread (`forward_telemetry`, lowest priority) takes them out, writes each as compact JSON
// and hands it to a `TelemetryEmitter` as the application-wide event "runtime-telemetry".
//
// `TelemetryHub` is one set-once sending end with `send_telemetry`; the process-wide one is
// `telemetry_hub()` (its cell is TELEMETRY_SENDER). The executor reaches it through the
// `TelemetrySink` interface, so tests can hand it a recorder.
//
// Thread safety: `set_telemetry_sender` may be called from any thread (once, by the start-up hook);
// `send` never blocks and may be called from any thread, in practice only the executor's.
// `forward_telemetry` runs on the thread that calls it until the channel closes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/thread_control.h"
#include "util/channel.h"
#include "util/result.h"

namespace keltrin::macro_engine {

struct MacroStarted {
  std::string name;
  std::uint64_t loop_count = 0;  // as received with Start; 0 repeats until stopped
  bool operator==(const MacroStarted&) const = default;
};
struct MacroStopped {
  std::string reason;
  bool operator==(const MacroStopped&) const = default;
};
// Part of the format only: nothing sends it.
struct MacroError {
  std::string message;
  bool operator==(const MacroError&) const = default;
};

using TelemetryEvent = std::variant<MacroStarted, MacroStopped, MacroError>;

inline constexpr std::string_view kTelemetryEventName = "runtime-telemetry";

// The compact JSON form: "event" first, then the variant's fields in declaration order.
std::string telemetry_json(const TelemetryEvent& event);

class TelemetrySink {
 public:
  virtual ~TelemetrySink() = default;
  virtual void send(TelemetryEvent event) = 0;
};

// The shell's side: emits one application-wide UI event with a JSON payload.
class TelemetryEmitter {
 public:
  virtual ~TelemetryEmitter() = default;
  virtual Result<void> emit(std::string_view event_name, std::string_view json_payload) = 0;
};

class TelemetryHub final : public TelemetrySink {
 public:
  TelemetryHub() = default;
  ~TelemetryHub() override;
  TelemetryHub(const TelemetryHub&) = delete;
  TelemetryHub& operator=(const TelemetryHub&) = delete;

  // Fills the cell once; a second sender is dropped with the WARN line
  // "[macro_engine] Telemetry sender already set".
  void set_telemetry_sender(util::Sender<TelemetryEvent> sender);
  // Drops the event silently while no sender is set; logs "[macro_engine] Failed to send telemetry
  // event: {e}" when the receiving end is gone.
  void send(TelemetryEvent event) override;

 private:
  std::atomic<util::Sender<TelemetryEvent>*> sender_{nullptr};
};

// The process-wide hub (TELEMETRY_SENDER); never destroyed.
TelemetryHub& telemetry_hub();
void set_telemetry_sender(util::Sender<TelemetryEvent> sender);
void send_telemetry(TelemetryEvent event);

// The telemetry thread's body: lowers the calling thread to the lowest priority, then emits every
// event until the channel closes. Emit failures are ignored.
void forward_telemetry(TelemetryEmitter& emitter, util::Receiver<TelemetryEvent> events,
                       platform::ThreadControl& thread_control = platform::system_thread_control());

}  // namespace keltrin::macro_engine
