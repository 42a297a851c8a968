/*
 * Formats log events as single console lines and writes them. ConsoleSink::write reads its clock,
 * builds the line with format_line, and hands it to the writer under the mutex. format_line joins
 * the time, level, span prefix, target, message and fields. Colour codes wrap each styled piece
 * only when colours are on, and all user text goes through append_escaped.
 */
#include "logging/console_sink.h"

#include <cstdio>

#include <fmt/format.h>

namespace keltrin::logging {
namespace {

constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kItalic = "\x1b[3m";

// With colours off the text is appended bare; with them on, each piece ends in a reset, so a style
// never carries into the next piece.
void styled(std::string& out, bool colours, std::string_view style, std::string_view text) {
  if (colours) out += style;
  out += text;
  if (colours) out += kReset;
}

struct LevelStyle {
  std::string_view text;  // right-aligned in five characters
  std::string_view colour;
};

LevelStyle level_style(Level level) {
  static constexpr LevelStyle kStyles[] = {
      {"TRACE", "\x1b[35m"},  // Off never reaches a sink; shown like the most verbose level
      {"ERROR", "\x1b[31m"}, {" WARN", "\x1b[33m"}, {" INFO", "\x1b[32m"},
      {"DEBUG", "\x1b[34m"}, {"TRACE", "\x1b[35m"},
  };
  // The table is indexed by the level's underlying value; values past its end use the first entry.
  auto index = static_cast<std::size_t>(level);
  return kStyles[index < std::size(kStyles) ? index : 0];
}

// Appends text with every control character made visible, so that it stays on one line and sends
// no terminal sequence. In quoted form, quotes and backslashes are escaped as well.
void append_escaped(std::string& out, std::string_view text, bool quoted) {
  if (quoted) out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (quoted && (c == '"' || c == '\\')) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (quoted && c == '\t') {
      out += "\\t";
    } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
      out += fmt::format("\\x{:02x}", c);
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // U+0080..U+009F: C1 controls, which some terminals obey as CSI and friends.
      out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[++i]));
    } else {
      out += static_cast<char>(c);
    }
  }
  if (quoted) out += '"';
}

void append_field(std::string& out, const Field& field, bool colours) {
  styled(out, colours, kItalic, field.name);
  out += '=';
  append_escaped(out, field.value, field.style == FieldStyle::Text);
}

}  // namespace

std::string format_time(std::optional<TimePoint> time) {
  if (!time) return "<unknown time>";
  using namespace std::chrono;
  // Flooring to microseconds truncates the fraction instead of rounding it, and flooring to days
  // keeps the time of day non-negative even before 1970.
  auto micros = floor<microseconds>(*time);
  auto day = floor<days>(micros);
  year_month_day ymd{day};
  hh_mm_ss hms{micros - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                     hms.hours().count(), hms.minutes().count(), hms.seconds().count(),
                     hms.subseconds().count());
}

std::string format_spans(const std::vector<const SpanData*>& spans, bool colours) {
  std::string out;
  for (const SpanData* span : spans) {
    if (!span->enabled) continue;
    styled(out, colours, kBold, span->name);
    if (!span->fields.empty()) {
      styled(out, colours, kBold, "{");
      for (std::size_t i = 0; i < span->fields.size(); ++i) {
        if (i > 0) out += ' ';
        append_field(out, span->fields[i], colours);
      }
      styled(out, colours, kBold, "}");
    }
    styled(out, colours, kDim, ":");
  }
  // The trailing space is added only when some span showed, so a line without spans has no double
  // space.
  if (!out.empty()) out += ' ';
  return out;
}

std::string format_line(const Event& event, std::optional<TimePoint> time, bool colours) {
  std::string out;
  styled(out, colours, kDim, format_time(time));
  out += ' ';
  LevelStyle style = level_style(event.level);
  styled(out, colours, style.colour, style.text);
  out += ' ';
  out += format_spans(event.spans, colours);
  styled(out, colours, kDim, event.target);
  styled(out, colours, kDim, ":");
  out += ' ';
  append_escaped(out, event.message, false);
  for (const Field& field : event.fields) {
    out += ' ';
    append_field(out, field, colours);
  }
  out += '\n';
  return out;
}

std::string escape_controls(std::string_view text) {
  std::string out;
  append_escaped(out, text, false);
  return out;
}

void write_stdout(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void write_stderr(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::optional<TimePoint> system_time() {
  return std::chrono::system_clock::now();
}

bool colours_for_no_color(const std::optional<std::string>& no_color) {
  // An absent or empty NO_COLOR keeps colours on; any non-empty value, even "0", turns them off.
  return !no_color || no_color->empty();
}

ConsoleSink::ConsoleSink(ConsoleOptions options, LineWriter writer, Clock clock)
    : options_(options), writer_(std::move(writer)), clock_(std::move(clock)) {}

void ConsoleSink::write(const Event& event) {
  // The clock is read and the line is built before the lock is taken, so only the writer call is
  // serialized; lines from two threads can therefore reach the writer in a different order from
  // their timestamps.
  std::string line = format_line(event, clock_(), options_.colours);
  std::lock_guard lock(mutex_);
  writer_(line);
}

}  // namespace keltrin::logging
