// The console text sink: one line per event, in the layout
//   <time> <level> <span{fields}:>... <target>: <message> <name=value>...
// with the time in UTC as RFC 3339 text with six fractional digits (truncated) and the suffix Z, the
// level right-aligned in five characters, and the spans that were enabled when entered, outermost
// first. Colours (ANSI sequences) are optional: level in its colour, time, ":" separators and target
// dimmed, span names and braces bold, field names italic.
//
// User text never breaks a line or reaches the terminal as a control sequence: control characters in
// messages and field values are written as \xNN (C0 and DEL, TAB excepted) or \u{NN} (C1); text
// field values are also quoted, with quotes and backslashes escaped.
//
// Thread safety: write() may be called from any thread; each line is handed to the writer whole,
// under the sink's mutex, so lines from different threads never interleave.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/log.h"
#include "logging/sink.h"

namespace keltrin::logging {

using TimePoint = std::chrono::system_clock::time_point;
// Returns the current time, or nothing when the clock cannot be read.
using Clock = std::function<std::optional<TimePoint>()>;
// Receives one whole line, line end included.
using LineWriter = std::function<void(std::string_view)>;

struct ConsoleOptions {
  bool colours = true;
};

// "2026-01-05T09:30:00.123456Z", or "<unknown time>" without a time.
std::string format_time(std::optional<TimePoint> time);
// The span prefix of a line (each enabled span as name{fields}: and one space after the last), empty
// when no span shows.
std::string format_spans(const std::vector<const SpanData*>& spans, bool colours);
std::string format_line(const Event& event, std::optional<TimePoint> time, bool colours);
// The text as a line shows a message: control characters written as \xNN or \u{NN}, nothing else
// changed. For user text that reaches the console by another road than an event.
std::string escape_controls(std::string_view text);

// Writes to standard output and flushes; write errors are ignored (a GUI process may have none).
void write_stdout(std::string_view line);
void write_stderr(std::string_view line);
std::optional<TimePoint> system_time();

// Whether colours are on for this NO_COLOR value: only a non-empty value turns them off.
bool colours_for_no_color(const std::optional<std::string>& no_color);

class ConsoleSink final : public Sink {
 public:
  ConsoleSink(ConsoleOptions options, LineWriter writer = write_stdout, Clock clock = system_time);
  void write(const Event& event) override;

 private:
  ConsoleOptions options_;
  LineWriter writer_;
  Clock clock_;
  std::mutex mutex_;
};

}  // namespace keltrin::logging
