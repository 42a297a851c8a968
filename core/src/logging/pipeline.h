// The program's logging pipeline: the filter read from KELTRIN_LOG gating the console sink (standard
// output, colours unless NO_COLOR is non-empty) and the ETW sink, installed once as the process-wide
// dispatcher.
//
// The process entry calls install_default_logging(platform::system_etw_provider()) once, on the
// main thread, before any other thread of the program exists. A directive that does not parse costs
// one line "ignoring `<piece>`: <reason>" on standard error; the other directives still apply.
//
// Thread safety: building and installing happen once on the main thread; the installed pipeline is
// then used from every thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logging/console_sink.h"
#include "logging/filter.h"
#include "logging/log.h"
#include "logging/sink.h"
#include "platform/etw_provider.h"

namespace keltrin::logging {

inline constexpr const char* kLogFilterVariable = "KELTRIN_LOG";
inline constexpr const char* kNoColorVariable = "NO_COLOR";

// One filter in front of several sinks.
class Pipeline final : public Dispatcher {
 public:
  Pipeline(Filter filter, std::vector<std::unique_ptr<Sink>> sinks);
  bool enabled(Level level, std::string_view target) const override;
  void write(const Event& event) override;
  Level max_level() const override { return filter_.max_level(); }
  const Filter& filter() const { return filter_; }

 private:
  Filter filter_;
  std::vector<std::unique_ptr<Sink>> sinks_;
};

// The two variables that configure logging; a value that is not valid UTF-8 counts as unset.
struct LoggingEnvironment {
  std::optional<std::string> filter;
  std::optional<std::string> no_color;
};

LoggingEnvironment logging_environment(const char* filter, const char* no_color);
LoggingEnvironment read_logging_environment();

// Where the pipeline writes; the defaults are the process's standard streams and the system clock.
struct PipelineOutputs {
  LineWriter out = write_stdout;
  LineWriter err = write_stderr;
  Clock clock = system_time;
};

// Parses the filter (writing the "ignoring" lines to outputs.err), registers the ETW provider and
// assembles the pipeline.
std::unique_ptr<Pipeline> build_pipeline(const LoggingEnvironment& env, platform::EtwProvider& etw,
                                         PipelineOutputs outputs = {});

// Reads the environment, builds the pipeline and installs it. Returns false, discarding the new
// pipeline silently, when one is installed already.
bool install_default_logging(platform::EtwProvider& etw);

}  // namespace keltrin::logging
