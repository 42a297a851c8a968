#include "logging/log.h"

#include <atomic>

namespace keltrin::logging {

std::atomic<std::uint8_t> detail::g_max_level{static_cast<std::uint8_t>(Level::Off)};

namespace {

// The installed pipeline lives for the whole process: threads that outlive static destruction may
// still log, so it is never destroyed.
std::atomic<Dispatcher*> g_installed{nullptr};
// A test capture or scoped dispatcher takes precedence over the installed pipeline while it lives.
std::atomic<Dispatcher*> g_capture{nullptr};

Dispatcher* active() {
  Dispatcher* capture = g_capture.load(std::memory_order_acquire);
  return capture != nullptr ? capture : g_installed.load(std::memory_order_acquire);
}

void refresh_max_level() {
  Dispatcher* d = active();
  detail::g_max_level.store(static_cast<std::uint8_t>(d != nullptr ? d->max_level() : Level::Off),
                            std::memory_order_relaxed);
}

thread_local std::vector<const SpanData*> t_spans;

}  // namespace

class CaptureDispatcher final : public Dispatcher {
 public:
  explicit CaptureDispatcher(CaptureSink* sink) : sink_(sink) {}
  bool enabled(Level, std::string_view) const override { return true; }
  void write(const Event& event) override { sink_->record(event); }

 private:
  CaptureSink* sink_;
};

bool install(std::unique_ptr<Dispatcher> dispatcher) {
  Dispatcher* expected = nullptr;
  if (!g_installed.compare_exchange_strong(expected, dispatcher.get(), std::memory_order_acq_rel)) {
    return false;
  }
  dispatcher.release();  // intentionally leaked: see g_installed
  refresh_max_level();
  return true;
}

bool installed() {
  return g_installed.load(std::memory_order_acquire) != nullptr;
}

bool detail::enabled_slow(Level level, std::string_view target) {
  Dispatcher* d = active();
  return d != nullptr && level != Level::Off && d->enabled(level, target);
}

void write(Level level, std::string_view target, std::string message, std::vector<Field> fields) {
  Dispatcher* d = active();
  if (d == nullptr || level == Level::Off || !d->enabled(level, target)) return;
  Event event{level, target, std::move(message), std::move(fields), t_spans};
  d->write(event);
}

Span::Span(Level level, std::string target, std::string name, std::vector<Field> fields)
    : data_{level, std::move(target), std::move(name), std::move(fields)} {
  data_.enabled = enabled(data_.level, data_.target);
  t_spans.push_back(&data_);
}

Span::~Span() {
  // Spans are guards on one thread's stack, so they leave in the reverse order of entering.
  if (!t_spans.empty() && t_spans.back() == &data_) t_spans.pop_back();
}

ScopedDispatcher::ScopedDispatcher(Dispatcher& dispatcher)
    : previous_(g_capture.exchange(&dispatcher, std::memory_order_acq_rel)) {
  refresh_max_level();
}

ScopedDispatcher::~ScopedDispatcher() {
  g_capture.store(previous_, std::memory_order_release);
  refresh_max_level();
}

CaptureSink::CaptureSink() {
  static CaptureDispatcher* dispatcher = nullptr;
  // One capture at a time; the dispatcher object is rebuilt for each so it points at this sink.
  delete dispatcher;
  dispatcher = new CaptureDispatcher(this);
  previous_ = g_capture.exchange(dispatcher, std::memory_order_acq_rel);
  refresh_max_level();
}

CaptureSink::~CaptureSink() {
  g_capture.store(previous_, std::memory_order_release);
  refresh_max_level();
}

void CaptureSink::record(const Event& event) {
  CapturedEvent copy{event.level, std::string(event.target), event.message, event.fields, {}};
  for (const SpanData* span : event.spans) copy.spans.push_back(*span);
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(copy));
}

std::vector<CapturedEvent> CaptureSink::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> CaptureSink::messages(std::string_view target) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& e : events_) {
    if (e.target == target) out.push_back(e.message);
  }
  return out;
}

void CaptureSink::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

}  // namespace keltrin::logging
