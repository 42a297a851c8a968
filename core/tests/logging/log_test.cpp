/*
 * Checks the logging facade. With no dispatcher installed nothing is enabled, a CaptureSink
 * records each event with the span stack current on its thread, and a disabled statement never
 * evaluates its arguments.
 */
#include "logging/log.h"

#include <gtest/gtest.h>

#include <thread>

namespace keltrin::logging {
namespace {

TEST(LogFacade, DropsEventsWithNothingInstalled) {
  EXPECT_FALSE(enabled(Level::Error, "keltrin_lib"));
}

TEST(LogFacade, CaptureRecordsEventsWithTheirSpansFromEveryThread) {
  CaptureSink capture;
  {
    Span outer(Level::Info, "keltrin_lib", "get_script", {{"id", "s1"}});
    LOG_DEBUG("keltrin_lib::repository", "get() called with id: {}", "s1");
  }
  // This event is logged after the span closed and on another thread, so its span list is empty.
  std::thread([] { LOG_WARN("keltrin_lib::macro_engine", "[macro_engine] {}", 7); }).join();

  auto events = capture.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].level, Level::Debug);
  EXPECT_EQ(events[0].message, "get() called with id: s1");
  ASSERT_EQ(events[0].spans.size(), 1u);
  EXPECT_EQ(events[0].spans[0].name, "get_script");
  EXPECT_EQ(events[0].spans[0].fields[0].value, "s1");
  EXPECT_TRUE(events[1].spans.empty());
  EXPECT_EQ(capture.messages("keltrin_lib::macro_engine"), std::vector<std::string>{"[macro_engine] 7"});
}

TEST(LogFacade, SkipsFormattingWhenDisabled) {
  int formatted = 0;
  auto count = [&] { return ++formatted; };
  // count() would raise formatted; it stays 0 because the level check fails before the arguments
  // are evaluated.
  LOG_DEBUG("keltrin_lib", "{}", count());
  EXPECT_EQ(formatted, 0);
}

}  // namespace
}  // namespace keltrin::logging
