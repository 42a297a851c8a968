#include "platform/etw_provider.h"

#include <gtest/gtest.h>

#include <thread>

#include "logging/etw_sink.h"

namespace keltrin::platform {
namespace {

// The process's provider takes the whole start-up sequence and events from several threads. On
// Windows (Wine included) registration may succeed or be refused; either way nothing fails and the
// calls after it are harmless.
TEST(SystemEtwProvider, RegistersOnceAndWritesFromAnyThread) {
  EtwProvider& etw = system_etw_provider();
  EXPECT_EQ(&etw, &system_etw_provider());
  logging::EtwSink sink(etw);
  etw.write_transfer(EtwEventDescriptor{}, {});  // no data at all
  const std::vector<const logging::SpanData*> spans;
  std::thread other([&] { sink.write(logging::Event{logging::Level::Error, "Keltrin", "m", {}, spans}); });
  sink.write(logging::Event{logging::Level::Info, "keltrin_lib", "m", {logging::display("n", "1")}, spans});
  other.join();
#ifndef _WIN32
  auto& recorder = dynamic_cast<EtwRecorder&>(etw);
  EXPECT_TRUE(sink.registered());
  ASSERT_FALSE(recorder.registrations().empty());
  EXPECT_EQ(recorder.registrations().back(), logging::etw_provider_guid("Keltrin"));
  EXPECT_EQ(recorder.traits().back(), logging::etw_provider_traits("Keltrin"));
#endif
}

TEST(EtwRecorder, KeepsCallsAndPlaysSessions) {
  EtwRecorder etw;
  std::vector<std::pair<bool, std::uint8_t>> seen;
  ASSERT_TRUE(etw.register_provider(
      EtwGuid{1}, [&](bool on, std::uint8_t level, std::uint64_t) { seen.emplace_back(on, level); }));
  etw.enable(true, 4);
  etw.enable(false, 0);
  EXPECT_EQ(seen, (std::vector<std::pair<bool, std::uint8_t>>{{true, 4}, {false, 0}}));

  const std::uint8_t payload[] = {'a', 0};
  const EtwDataBlock blocks[] = {{payload, EtwBlockType::Payload}};
  etw.write_transfer(EtwEventDescriptor{.level = 2}, blocks);
  ASSERT_EQ(etw.written().size(), 1u);
  EXPECT_EQ(etw.written()[0].descriptor.level, 2);
  EXPECT_EQ(etw.written()[0].blocks[0], (std::vector<std::uint8_t>{'a', 0}));

  EtwRecorder refusing(/*refuse_registration=*/true);
  EXPECT_FALSE(
      refusing.register_provider(EtwGuid{}, [&](bool, std::uint8_t, std::uint64_t) { seen.clear(); }));
  refusing.enable(true, 5);
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace keltrin::platform
