// The structured logging facade that every module writes through.
//
// An event has a level, a target (the module path of the code that writes it, for example
// "keltrin_lib::macro_engine"), a message and optional named fields, and it may occur inside spans.
// Where the events go is decided by the one process-wide dispatcher: the program installs its filter
// and sinks once at start-up (logging/pipeline.h); tests install a CaptureSink or a
// ScopedDispatcher. With nothing installed every event is dropped.
//
// Thread safety: every function here may be called from any thread. A span encloses only the events
// written on the thread that entered it, while it is entered.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace keltrin::logging {

// From the most to the least severe; Off is only a filter setting, never an event's level.
enum class Level : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// How a sink writes a field's value: Text values are user or program text and appear quoted and
// escaped (id="5b0c"); Display values appear as they are (actions_len=3, script_name=My Macro).
enum class FieldStyle : std::uint8_t { Text, Display };

struct Field {
  std::string name;
  std::string value;
  FieldStyle style = FieldStyle::Text;
};

// A field written quoted, for text values such as names and ids.
inline Field text(std::string name, std::string value) {
  return {std::move(name), std::move(value), FieldStyle::Text};
}
// A field written bare, in its display form.
inline Field display(std::string name, std::string value) {
  return {std::move(name), std::move(value), FieldStyle::Display};
}
inline Field number(std::string name, std::uint64_t value) {
  return {std::move(name), std::to_string(value), FieldStyle::Display};
}

struct SpanData {
  Level level;
  std::string target;
  std::string name;
  std::vector<Field> fields;
  // Whether the filter let the span itself through when it was entered; sinks show only enabled
  // spans, so a span that the filter hides never prefixes a line.
  bool enabled = true;
};

struct Event {
  Level level;
  std::string_view target;
  std::string message;
  std::vector<Field> fields;
  // The spans the event was written in, outermost first.
  const std::vector<const SpanData*>& spans;
};

// Receives every event that its dispatcher lets through.
class Dispatcher {
 public:
  virtual ~Dispatcher() = default;
  // Whether an event of this level and target would be written; checked before formatting.
  virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void write(const Event& event) = 0;
  // The most verbose level that enabled() can allow for any target; events above it are dropped
  // with one comparison, before enabled() is asked.
  virtual Level max_level() const { return Level::Trace; }
};

// Installs the process-wide dispatcher. Returns false, and leaves the installed one in place, when one
// is installed already: the pipeline is set up once per process.
bool install(std::unique_ptr<Dispatcher> dispatcher);
// Whether a dispatcher has been installed (a test's capture does not count).
bool installed();

namespace detail {
// The most verbose level the active dispatcher can allow (Off when none is installed).
extern std::atomic<std::uint8_t> g_max_level;
bool enabled_slow(Level level, std::string_view target);
}  // namespace detail

// A disabled statement costs one relaxed load and one comparison.
inline bool enabled(Level level, std::string_view target) {
  if (static_cast<std::uint8_t>(level) > detail::g_max_level.load(std::memory_order_relaxed)) {
    return false;
  }
  return detail::enabled_slow(level, target);
}
void write(Level level, std::string_view target, std::string message, std::vector<Field> fields = {});

// Enters a span on this thread for the guard's lifetime. Whether the span shows in front of the lines
// written inside it is decided by the filter once, when it is entered.
class Span {
 public:
  Span(Level level, std::string target, std::string name, std::vector<Field> fields = {});
  ~Span();
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;

 private:
  SpanData data_;
};

// While it lives, the given dispatcher takes the place of the installed one for every thread. Meant
// for tests, which cannot install a pipeline twice in one process; created and destroyed on the
// test's thread, and the dispatcher must outlive the guard.
class ScopedDispatcher {
 public:
  explicit ScopedDispatcher(Dispatcher& dispatcher);
  ~ScopedDispatcher();
  ScopedDispatcher(const ScopedDispatcher&) = delete;
  ScopedDispatcher& operator=(const ScopedDispatcher&) = delete;

 private:
  Dispatcher* previous_;
};

// A copy of one written event, as a test sees it.
struct CapturedEvent {
  Level level;
  std::string target;
  std::string message;
  std::vector<Field> fields;
  std::vector<SpanData> spans;
};

// Records every event of every level and target while it lives, in place of the installed dispatcher.
// Meant for tests: one capture at a time, created and destroyed on the test's thread; events from any
// thread are recorded.
class CaptureSink {
 public:
  CaptureSink();
  ~CaptureSink();
  CaptureSink(const CaptureSink&) = delete;
  CaptureSink& operator=(const CaptureSink&) = delete;

  std::vector<CapturedEvent> events() const;
  // The messages of the events written under this target, in order.
  std::vector<std::string> messages(std::string_view target) const;
  void clear();

 private:
  friend class CaptureDispatcher;
  void record(const Event& event);

  mutable std::mutex mutex_;
  std::vector<CapturedEvent> events_;
  Dispatcher* previous_ = nullptr;  // a scoped dispatcher it stands in front of
};

}  // namespace keltrin::logging

// Formats and writes an event only when it would be written. The arguments after the target are a
// fmt format string and its values.
#define KELTRIN_LOG(level, target, ...)                                         \
  do {                                                                          \
    if (::keltrin::logging::enabled((level), (target)))                         \
      ::keltrin::logging::write((level), (target), ::fmt::format(__VA_ARGS__)); \
  } while (0)

#define LOG_ERROR(target, ...) KELTRIN_LOG(::keltrin::logging::Level::Error, target, __VA_ARGS__)
#define LOG_WARN(target, ...) KELTRIN_LOG(::keltrin::logging::Level::Warn, target, __VA_ARGS__)
#define LOG_INFO(target, ...) KELTRIN_LOG(::keltrin::logging::Level::Info, target, __VA_ARGS__)
#define LOG_DEBUG(target, ...) KELTRIN_LOG(::keltrin::logging::Level::Debug, target, __VA_ARGS__)
