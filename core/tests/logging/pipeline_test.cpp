/*
 * Checks build_pipeline, which turns a filter text and a colour value from logging_environment
 * into a Pipeline over a console writer and an ETW provider. Outputs captures the out and err
 * writers as strings and supplies no time. The tests cover warnings for bad directives, filter and
 * colour choice, delivery to both sinks, ETW refusal, the cached-level check before a dispatcher
 * is asked, and one-time installation.
 */
#include "logging/pipeline.h"

#include <gtest/gtest.h>

namespace keltrin::logging {
namespace {

struct Outputs {
  std::string out;
  std::string err;
  // The time source returns nullopt, so every console line starts with "<unknown time>".
  PipelineOutputs writers() {
    return {[this](std::string_view s) { out += s; }, [this](std::string_view s) { err += s; },
            []() -> std::optional<TimePoint> { return std::nullopt; }};
  }
};

TEST(Pipeline, ABadDirectiveIsReportedOnStandardErrorAndTheDefaultApplies) {
  Outputs io;
  platform::EtwRecorder etw;
  auto pipeline = build_pipeline(logging_environment("foo=loud", "1"), etw, io.writers());
  EXPECT_EQ(io.err,
            "ignoring `foo=loud`: error parsing level filter: expected one of \"off\", \"error\", \"warn\", "
            "\"info\", \"debug\", \"trace\", or a number 0-5\n");
  EXPECT_TRUE(pipeline->enabled(Level::Error, "foo"));
  EXPECT_FALSE(pipeline->enabled(Level::Warn, "foo"));
  EXPECT_TRUE(io.out.empty());
}

TEST(Pipeline, EnvironmentDecidesFilterAndColours) {
  struct Case {
    const char* filter;
    const char* no_color;
    bool info_enabled;
    bool colours;
  };
  // A null filter leaves the default of Error only, so Info is off. "1" turns colours off and ""
  // leaves them on. A value that is not valid UTF-8 counts as unset in either variable.
  const Case cases[] = {
      {nullptr, nullptr, false, true},
      {"info", "1", true, false},
      {"info", "", true, true},
      // Not valid UTF-8: as if unset.
      {"info\xff", nullptr, false, true},
      {"info", "\xc3", true, true},
  };
  for (const Case& c : cases) {
    Outputs io;
    platform::EtwRecorder etw;
    auto pipeline = build_pipeline(logging_environment(c.filter, c.no_color), etw, io.writers());
    EXPECT_EQ(pipeline->enabled(Level::Info, "keltrin_lib"), c.info_enabled);
    const std::vector<const SpanData*> spans;
    pipeline->write(Event{Level::Error, "Keltrin", "m", {}, spans});
    EXPECT_EQ(io.out.find('\x1b') != std::string::npos, c.colours) << io.out;
    EXPECT_TRUE(io.err.empty());
  }
}

TEST(Pipeline, BothSinksGetWhatTheFilterPasses) {
  Outputs io;
  platform::EtwRecorder etw;
  auto pipeline = build_pipeline(logging_environment("keltrin_lib=info", "1"), etw, io.writers());
  // A session at level 0 takes every event, so the ETW count equals what the filter passes: one.
  etw.enable(true, 0);
  ScopedDispatcher scope(*pipeline);
  LOG_INFO("keltrin_lib", "[setup] Opening database...");
  LOG_DEBUG("keltrin_lib", "filtered out");
  // The filter names only keltrin_lib, so Keltrin is silent even at Error.
  LOG_ERROR("Keltrin", "filtered out");
  EXPECT_EQ(io.out, "<unknown time>  INFO keltrin_lib: [setup] Opening database...\n");
  EXPECT_EQ(etw.written().size(), 1u);
}

TEST(Pipeline, ConsoleGoesOnWhenEtwRegistrationFails) {
  Outputs io;
  platform::EtwRecorder etw(/*refuse_registration=*/true);
  auto pipeline = build_pipeline(logging_environment(nullptr, "1"), etw, io.writers());
  const std::vector<const SpanData*> spans;
  pipeline->write(Event{Level::Error, "Keltrin", "failed to run application: x", {}, spans});
  EXPECT_EQ(io.out, "<unknown time> ERROR Keltrin: failed to run application: x\n");
  EXPECT_TRUE(etw.written().empty());
  EXPECT_TRUE(io.err.empty());
}

// A disabled statement must not reach the dispatcher: one comparison with the cached level decides.
class CountingDispatcher final : public Dispatcher {
 public:
  // Counts its calls and always answers yes, while max_level reports Warn. Only a statement that
  // the cached level lets through can reach it.
  bool enabled(Level, std::string_view) const override {
    ++asked;
    return true;
  }
  void write(const Event&) override {}
  Level max_level() const override { return Level::Warn; }
  mutable int asked = 0;
};

TEST(Pipeline, StatementsAboveTheMostVerboseLevelNeverAskTheFilter) {
  CountingDispatcher counting;
  ScopedDispatcher scope(counting);
  LOG_DEBUG("keltrin_lib", "x");
  LOG_INFO("keltrin_lib", "x");
  EXPECT_EQ(counting.asked, 0);
  LOG_WARN("keltrin_lib", "x");
  EXPECT_GT(counting.asked, 0);
}

// Installing is once per process, so it runs in a child process of its own.
TEST(PipelineDeathTest, InstallsOnceAndDiscardsTheSecondSilently) {
  // The block runs in a child process. It exits with 0 only if the first install succeeds, the
  // second returns false, installed() reports true and the provider was registered once.
  EXPECT_EXIT(
      {
        platform::EtwRecorder etw;
        bool first = install_default_logging(etw);
        bool second = install_default_logging(etw);
        std::exit(first && !second && installed() && etw.registrations().size() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace keltrin::logging
