/*
 * Reads the logging variables from the environment, treating unset or non-UTF-8 values as absent,
 * and builds the program's Pipeline: a parsed Filter in front of a console sink and an ETW sink.
 * The dispatcher asks enabled() first, and write() then hands the event to each sink in the order
 * build_pipeline added them.
 */
#include "logging/pipeline.h"

#include <cstdlib>

#include "logging/etw_sink.h"

namespace keltrin::logging {
namespace {

// A leading byte of the form 110xxxxx, 1110xxxx or 11110xxx sets the continuation count. Overlong
// forms, values above U+10FFFF and surrogates are refused; for example C0 80 decodes to 0, below
// the minimum 0x80, and fails.
bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    int extra;
    char32_t min;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c >> 5) == 0x6) {
      extra = 1, min = 0x80;
    } else if ((c >> 4) == 0xE) {
      extra = 2, min = 0x800;
    } else if ((c >> 3) == 0x1E) {
      extra = 3, min = 0x10000;
    } else {
      return false;
    }
    // The last continuation byte sits at i + extra, which must lie inside the text.
    if (i + extra >= text.size()) return false;
    // Keeps the payload bits of the leading byte: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes.
    char32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::optional<std::string> checked(const char* value) {
  if (value == nullptr || !valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

Pipeline::Pipeline(Filter filter, std::vector<std::unique_ptr<Sink>> sinks)
    : filter_(std::move(filter)), sinks_(std::move(sinks)) {}

bool Pipeline::enabled(Level level, std::string_view target) const {
  return filter_.enabled(level, target);
}

void Pipeline::write(const Event& event) {
  for (const auto& sink : sinks_) sink->write(event);
}

LoggingEnvironment logging_environment(const char* filter, const char* no_color) {
  return {checked(filter), checked(no_color)};
}

LoggingEnvironment read_logging_environment() {
  return logging_environment(std::getenv(kLogFilterVariable), std::getenv(kNoColorVariable));
}

std::unique_ptr<Pipeline> build_pipeline(const LoggingEnvironment& env, platform::EtwProvider& etw,
                                         PipelineOutputs outputs) {
  std::vector<std::string> warnings;
  // An unset filter parses as empty text, which yields the ERROR-for-every-target default.
  Filter filter = Filter::parse(env.filter.value_or(""), &warnings);
  // Straight to standard error: the pipeline that would carry them does not exist yet.
  for (const std::string& warning : warnings) outputs.err(warning + "\n");

  std::vector<std::unique_ptr<Sink>> sinks;
  sinks.push_back(std::make_unique<ConsoleSink>(ConsoleOptions{colours_for_no_color(env.no_color)},
                                                std::move(outputs.out), std::move(outputs.clock)));
  // Constructing the EtwSink registers the ETW provider here, so this runs only when a pipeline is
  // actually built.
  sinks.push_back(std::make_unique<EtwSink>(etw));
  return std::make_unique<Pipeline>(std::move(filter), std::move(sinks));
}

bool install_default_logging(platform::EtwProvider& etw) {
  // Discarded silently: neither the filter's warnings nor a second ETW registration.
  if (installed()) return false;
  return install(build_pipeline(read_logging_environment(), etw));
}

}  // namespace keltrin::logging
