/*
 * Turns the executor's events into compact JSON and carries them toward the UI. The hub keeps one
 * heap-boxed sender in an atomic pointer that is set at most once, so send reads it without a
 * lock. forward_telemetry drains the matching receiver on its own thread, formats each event with
 * telemetry_json and hands it to the emitter.
 */
#include "macro_engine/telemetry.h"
#include <fmt/format.h>

#include <utility>

#include "json/writer.h"
#include "logging/log.h"
#include "macro_engine/log_target.h"

namespace keltrin::macro_engine {
namespace {

struct JsonWriter {
  std::string operator()(const MacroStarted& e) const {
    std::string out = R"({"event":"macro_started","name":)";
    json::write_string(out, e.name);
    // The doubled closing brace is fmt's escape for one literal brace, which ends the object after
    // the number.
    out += fmt::format(R"(,"loop_count":{}}})", e.loop_count);
    return out;
  }
  std::string operator()(const MacroStopped& e) const {
    std::string out = R"({"event":"macro_stopped","reason":)";
    json::write_string(out, e.reason);
    out.push_back('}');
    return out;
  }
  std::string operator()(const MacroError& e) const {
    std::string out = R"({"event":"macro_error","message":)";
    json::write_string(out, e.message);
    out.push_back('}');
    return out;
  }
};

}  // namespace

std::string telemetry_json(const TelemetryEvent& event) {
  return std::visit(JsonWriter{}, event);
}

TelemetryHub::~TelemetryHub() {
  delete sender_.load();
}

void TelemetryHub::set_telemetry_sender(util::Sender<TelemetryEvent> sender) {
  // Boxed first so the exchange publishes a fully built sender; a box that loses the exchange is
  // freed at once, and the first sender stays for the hub's lifetime.
  auto* boxed = new util::Sender<TelemetryEvent>(std::move(sender));
  util::Sender<TelemetryEvent>* expected = nullptr;
  if (!sender_.compare_exchange_strong(expected, boxed, std::memory_order_acq_rel)) {
    delete boxed;
    LOG_WARN(kLogTarget, "[macro_engine] Telemetry sender already set");
  }
}

void TelemetryHub::send(TelemetryEvent event) {
  // Acquire pairs with the acq_rel exchange, so a non-null pointer always points at a fully
  // constructed sender.
  auto* sender = sender_.load(std::memory_order_acquire);
  if (sender == nullptr) return;
  if (auto sent = sender->send(std::move(event)); !sent) {
    LOG_ERROR(kLogTarget, "[macro_engine] Failed to send telemetry event: {}", sent.error());
  }
}

TelemetryHub& telemetry_hub() {
  static TelemetryHub* hub = new TelemetryHub;  // never destroyed: the executor may send at exit
  return *hub;
}

void set_telemetry_sender(util::Sender<TelemetryEvent> sender) {
  telemetry_hub().set_telemetry_sender(std::move(sender));
}

void send_telemetry(TelemetryEvent event) {
  telemetry_hub().send(std::move(event));
}

void forward_telemetry(TelemetryEmitter& emitter, util::Receiver<TelemetryEvent> events,
                       platform::ThreadControl& thread_control) {
  thread_control.set_current_thread_priority(platform::kThreadPriorityLowest);
  while (true) {
    auto event = events.recv();
    // An empty receive ends the thread's body.
    if (!event) return;
    (void)emitter.emit(kTelemetryEventName, telemetry_json(*event));
  }
}

}  // namespace keltrin::macro_engine
