/*
 * Checks how format_line lays out a console line, and how events reach a console sink through the
 * facade. Direct calls pass a fixed instant and a colour flag, covering layout, escaping, a
 * missing time and colours. colours_for_no_color turns an optional value into the colour switch.
 * The fixture builds a Pipeline from a parsed filter with one ConsoleSink that appends into a
 * string, and installs it through a ScopedDispatcher.
 */
#include "logging/console_sink.h"

#include <gtest/gtest.h>

#include <thread>

#include "logging/filter.h"
#include "logging/pipeline.h"

namespace keltrin::logging {
namespace {

using namespace std::chrono;

// 2026-01-05T09:30:00.123456789Z: the sub-microsecond digits must be cut, not rounded.
TimePoint fixed_time() {
  // The nanosecond part is finer than the printed precision, so every expected line below ends its
  // fraction at .123456.
  return TimePoint(duration_cast<system_clock::duration>(sys_days{2026y / 1 / 5}.time_since_epoch() + 9h +
                                                         30min + 123456789ns));
}

const std::vector<const SpanData*> kNoSpans;

Event event(Level level, std::string_view target, std::string message, std::vector<Field> fields = {},
            const std::vector<const SpanData*>& spans = kNoSpans) {
  return Event{level, target, std::move(message), std::move(fields), spans};
}

// Expected layout: the time, then the level padded to five columns (" WARN", " INFO"), then the
// spans outermost first, joined by ':' and closed by ': ', then the target and message. Span
// fields sit in braces with text values quoted. Display and number fields follow the message bare,
// as in actions_len=8.
TEST(ConsoleLine, LayoutWithoutColours) {
  const std::string t = "2026-01-05T09:30:00.123456Z ";
  SpanData get_script{Level::Info, "keltrin_lib", "get_script", {text("id", "5b0c")}};
  SpanData save_script{Level::Info, "keltrin_lib", "save_script", {}};
  SpanData rename{
      Level::Info, "keltrin_lib", "rename_folder", {text("old_name", "A"), text("new_name", "B")}};
  SpanData hidden{Level::Info, "keltrin_lib", "hidden", {}, false};
  const std::vector<const SpanData*> in_get{&get_script}, in_save{&save_script},
      nested{&save_script, &rename}, with_hidden{&hidden, &get_script};

  struct Case {
    Event event;
    std::string line;
  };
  const Case cases[] = {
      {event(Level::Error, "Keltrin", "failed to run application: boom"),
       t + "ERROR Keltrin: failed to run application: boom\n"},
      {event(Level::Warn, "keltrin_lib::macro_engine", "w"), t + " WARN keltrin_lib::macro_engine: w\n"},
      {event(Level::Info, "keltrin_lib", "[setup] Opening database..."),
       t + " INFO keltrin_lib: [setup] Opening database...\n"},
      {event(Level::Trace, "x", "t"), t + "TRACE x: t\n"},
      {event(Level::Debug, "keltrin_lib", "get_script_repo getting database from app state", {}, in_get),
       t + "DEBUG get_script{id=\"5b0c\"}: keltrin_lib: get_script_repo getting database from app state\n"},
      {event(Level::Debug, "keltrin_lib", "save_script details",
             {display("script_id", "5b0c"), display("script_name", "New Macro"), number("actions_len", 8),
              display("trigger_mode", "hold_loop")},
             in_save),
       t + "DEBUG save_script: keltrin_lib: save_script details script_id=5b0c script_name=New Macro "
           "actions_len=8 trigger_mode=hold_loop\n"},
      {event(Level::Info, "keltrin_lib", "m", {}, nested),
       t + " INFO save_script:rename_folder{old_name=\"A\" new_name=\"B\"}: keltrin_lib: m\n"},
      // A span the filter hid when it was entered leaves no trace in the line.
      {event(Level::Error, "keltrin_lib", "m", {}, with_hidden),
       t + "ERROR get_script{id=\"5b0c\"}: keltrin_lib: m\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_line(c.event, fixed_time(), false), c.line);
}

TEST(ConsoleLine, UserTextCannotBreakTheLineOrSendEscapes) {
  SpanData span{Level::Info, "keltrin_lib", "get_script", {text("id", "a\"b\\c\n")}};
  const std::vector<const SpanData*> spans{&span};
  std::string line =
      format_line(event(Level::Error, "keltrin_lib", "bad\r\nname\x1b[2J\tx\x7f\xc2\x9b y \xc3\xa9",
                        {display("name", "L1\nL2")}, spans),
                  fixed_time(), false);
  EXPECT_EQ(line,
            "2026-01-05T09:30:00.123456Z ERROR get_script{id=\"a\\\"b\\\\c\\x0a\"}: keltrin_lib: "
            "bad\\x0d\\x0aname\\x1b[2J\tx\\x7f\\u{9b} y \xc3\xa9 name=L1\\x0aL2\n");
}

// With no time, a fixed placeholder takes the timestamp's place and the rest of the line is
// unchanged.
TEST(ConsoleLine, UnknownTime) {
  EXPECT_EQ(format_line(event(Level::Error, "Keltrin", "m"), std::nullopt, false),
            "<unknown time> ERROR Keltrin: m\n");
}

// Each part gets its own escape sequence followed by a reset. The level keeps its padding inside
// its sequence, and the braces, colons and field name are wrapped apart from the values they
// enclose.
TEST(ConsoleLine, LayoutWithColours) {
  SpanData span{Level::Info, "keltrin_lib", "get_script", {text("id", "5b0c")}};
  const std::vector<const SpanData*> spans{&span};
  EXPECT_EQ(
      format_line(event(Level::Info, "keltrin_lib", "msg", {number("n", 3)}, spans), fixed_time(), true),
      "\x1b[2m2026-01-05T09:30:00.123456Z\x1b[0m \x1b[32m INFO\x1b[0m "
      "\x1b[1mget_script\x1b[0m\x1b[1m{\x1b[0m\x1b[3mid\x1b[0m=\"5b0c\"\x1b[1m}\x1b[0m\x1b[2m:\x1b[0m "
      "\x1b[2mkeltrin_lib\x1b[0m\x1b[2m:\x1b[0m msg \x1b[3mn\x1b[0m=3\n");

  const std::pair<Level, std::string> levels[] = {{Level::Error, "\x1b[31mERROR\x1b[0m"},
                                                  {Level::Warn, "\x1b[33m WARN\x1b[0m"},
                                                  {Level::Debug, "\x1b[34mDEBUG\x1b[0m"},
                                                  {Level::Trace, "\x1b[35mTRACE\x1b[0m"}};
  for (const auto& [level, coloured] : levels) {
    EXPECT_NE(format_line(event(level, "x", "m"), fixed_time(), true).find(" " + coloured + " "),
              std::string::npos)
        << coloured;
  }
}

// Colours stay on when the value is absent or empty; any non-empty value, here "1", turns them
// off.
TEST(ConsoleLine, NoColorTurnsColoursOffOnlyWhenNonEmpty) {
  EXPECT_TRUE(colours_for_no_color(std::nullopt));
  EXPECT_TRUE(colours_for_no_color(""));
  EXPECT_FALSE(colours_for_no_color("1"));
}

// The real facade with a pipeline in front of a console sink that writes into a string.
class ConsoleThroughFacade : public ::testing::Test {
 protected:
  // scope_ is released first, so the previous dispatcher is no longer installed when pipeline_ is
  // replaced and the old pipeline destroyed.
  void use_filter(std::string_view text) {
    scope_.reset();
    std::vector<std::unique_ptr<Sink>> sinks;
    // Colours are off, the writer appends each line to out_, and the time source always returns
    // fixed_time, so the whole output can be compared as one string.
    sinks.push_back(std::make_unique<ConsoleSink>(
        ConsoleOptions{false}, [this](std::string_view line) { out_ += line; },
        []() -> std::optional<TimePoint> { return fixed_time(); }));
    pipeline_ = std::make_unique<Pipeline>(Filter::parse(text), std::move(sinks));
    scope_ = std::make_unique<ScopedDispatcher>(*pipeline_);
  }
  void TearDown() override { scope_.reset(); }

  std::string out_;
  std::unique_ptr<Pipeline> pipeline_;
  std::unique_ptr<ScopedDispatcher> scope_;
};

// The Info span is entered only when the filter passes Info. Under "error" the line has no span
// prefix; under "info" it shows get_script{id="x"}. The Debug statement is written under neither
// filter.
TEST_F(ConsoleThroughFacade, ASpanShowsOnlyWhenTheFilterLetsItThrough) {
  const std::pair<const char*, std::string> cases[] = {
      {"error", "2026-01-05T09:30:00.123456Z ERROR keltrin_lib: get_script_repo ERROR: x\n"},
      {"info",
       "2026-01-05T09:30:00.123456Z ERROR get_script{id=\"x\"}: keltrin_lib: get_script_repo ERROR: x\n"},
  };
  for (const auto& [filter, expected] : cases) {
    out_.clear();
    use_filter(filter);
    {
      Span span(Level::Info, "keltrin_lib", "get_script", {text("id", "x")});
      LOG_ERROR("keltrin_lib", "get_script_repo ERROR: {}", "x");
      LOG_DEBUG("keltrin_lib", "not written under {}", filter);
    }
    EXPECT_EQ(out_, expected) << filter;
  }
}

// The span is entered on this thread only, so the error logged from the other thread has no span
// prefix even though the span is still open.
TEST_F(ConsoleThroughFacade, ASpanEnclosesOnlyItsOwnThread) {
  use_filter("info");
  {
    Span span(Level::Info, "keltrin_lib", "list_folders");
    std::thread([] { LOG_ERROR("keltrin_lib", "list_folders error: {}", "e"); }).join();
  }
  EXPECT_EQ(out_, "2026-01-05T09:30:00.123456Z ERROR keltrin_lib: list_folders error: e\n");
}

}  // namespace
}  // namespace keltrin::logging
