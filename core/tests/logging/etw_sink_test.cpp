/*
 * Checks SHA-1 against known digests, the provider GUID and traits bytes derived from a name, and
 * an EtwSink running over an EtwRecorder. Helpers read the recorded metadata and payload back into
 * strings. The tests check registration, the block layout of a written event, which levels a
 * session lets through, and that a refused registration writes nothing.
 */
#include "logging/etw_sink.h"

#include <gtest/gtest.h>

#include "logging/sha1.h"

namespace keltrin::logging {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// Lowercase hex, two digits per byte, to compare with digest strings.
std::string hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::uint8_t b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

// The inputs include an empty one and a million bytes, which runs through many 64-byte blocks.
TEST(Sha1, KnownVectors) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      // 56 bytes: the length no longer fits in the first block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& [input, digest] : cases) EXPECT_EQ(hex(sha1(bytes_of(input))), digest) << input.size();
}

// "Keltrin" and "keltrin" give the same bytes, so letter case does not change the GUID.
TEST(EtwProviderGuid, DerivedFromTheUpperCasedName) {
  // Expected bytes computed with an independent SHA-1 (python hashlib) over the namespace and the
  // name; the second is the published GUID of a well-known event source.
  const std::pair<const char*, const char*> cases[] = {
      {"Keltrin", "407a3d2c3a532857254e685b715de072"},
      {"keltrin", "407a3d2c3a532857254e685b715de072"},
      {"Microsoft-ApplicationInsights-Core", "209faf746aaf82559382f21f674fb271"},  // {74af9f20-af6a-5582-...}
  };
  for (const auto& [name, guid] : cases) EXPECT_EQ(hex(etw_provider_guid(name)), guid) << name;
}

// The first two bytes are the total size, little-endian: 2 size bytes + 7 name bytes + 1
// terminating NUL = 0x0A.
TEST(EtwProviderTraits, SizeNameAndTerminator) {
  EXPECT_EQ(etw_provider_traits("Keltrin"), (Bytes{0x0A, 0x00, 'K', 'e', 'l', 't', 'r', 'i', 'n', 0x00}));
}

// Reads the self-describing metadata back: the event name and the field names, each field a UTF-8
// string.
struct DecodedMetadata {
  std::string event_name;
  std::vector<std::string> fields;
};

// Reads up to a NUL and steps past it. Without a NUL, pos ends one past the end, which still stops
// the callers' pos < size loops.
std::string read_cstring(const Bytes& b, std::size_t& pos) {
  std::string out;
  while (pos < b.size() && b[pos] != 0) out += static_cast<char>(b[pos++]);
  ++pos;
  return out;
}

// The layout checked is a little-endian 16-bit size equal to the whole block, a zero tags byte,
// the event name, then each field's name followed by two type bytes. b.at throws if a field's type
// bytes are cut off.
DecodedMetadata decode_metadata(const Bytes& b) {
  EXPECT_GE(b.size(), 3u);
  EXPECT_EQ(b[0] | (b[1] << 8), static_cast<int>(b.size()));
  EXPECT_EQ(b[2], 0) << "tags";
  std::size_t pos = 3;
  DecodedMetadata out{read_cstring(b, pos), {}};
  while (pos < b.size()) {
    out.fields.push_back(read_cstring(b, pos));
    EXPECT_EQ(b.at(pos++), 0x82) << "ANSI string in-type with out-type";
    EXPECT_EQ(b.at(pos++), 35) << "UTF-8 out-type";
  }
  return out;
}

// The payload holds the field values as consecutive NUL-terminated strings, in the same order as
// the metadata.
std::vector<std::string> decode_payload(const Bytes& b) {
  std::vector<std::string> out;
  for (std::size_t pos = 0; pos < b.size();) out.push_back(read_cstring(b, pos));
  return out;
}

const std::vector<const SpanData*> kNoSpans;

TEST(EtwSink, RegistersWithGuidAndTraitsThenWritesSelfDescribingEvents) {
  platform::EtwRecorder etw;
  EtwSink sink(etw);
  ASSERT_TRUE(sink.registered());
  ASSERT_EQ(etw.registrations().size(), 1u);
  EXPECT_EQ(hex(etw.registrations()[0]), "407a3d2c3a532857254e685b715de072");
  EXPECT_EQ(etw.traits(), std::vector<Bytes>{etw_provider_traits("Keltrin")});

  etw.enable(true, 5);
  SpanData span{Level::Info, "keltrin_lib", "get_script", {text("id", "5b")}};
  const std::vector<const SpanData*> spans{&span};
  sink.write(Event{Level::Warn, "keltrin_lib", std::string("a\0b", 3), {display("n", "3")}, spans});

  auto written = etw.written();
  ASSERT_EQ(written.size(), 1u);
  // A Warn event gets descriptor level 3; the session opened at 5 lets it through.
  EXPECT_EQ(written[0].descriptor.level, 3);
  EXPECT_EQ(written[0].descriptor.channel, 11);
  EXPECT_EQ(written[0].types, (std::vector<platform::EtwBlockType>{platform::EtwBlockType::ProviderMetadata,
                                                                   platform::EtwBlockType::EventMetadata,
                                                                   platform::EtwBlockType::Payload}));
  EXPECT_EQ(written[0].blocks[0], etw_provider_traits("Keltrin"));
  DecodedMetadata meta = decode_metadata(written[0].blocks[1]);
  EXPECT_EQ(meta.event_name, "LogEvent");
  // message, target and spans come first, then the event's own fields.
  EXPECT_EQ(meta.fields, (std::vector<std::string>{"message", "target", "spans", "n"}));
  // An embedded NUL must not shift the later fields.
  EXPECT_EQ(decode_payload(written[0].blocks[2]),
            (std::vector<std::string>{"a\\x00b", "keltrin_lib", "get_script{id=\"5b\"}:", "3"}));
}

// Info passes a session at 4 but Debug does not. Error passes a session at 2 but Warn, descriptor
// level 3, does not. With no session, nothing is written.
TEST(EtwSink, WritesOnlyWhatASessionAsksFor) {
  struct Case {
    bool enabled;
    std::uint8_t session_level;
    Level level;
    bool written;
  };
  const Case cases[] = {
      {false, 5, Level::Error, false},  // no session
      {true, 4, Level::Info, true},    {true, 4, Level::Debug, false}, {true, 2, Level::Error, true},
      {true, 2, Level::Warn, false},   {true, 0, Level::Trace, true},  // level 0 asks for everything
  };
  for (const Case& c : cases) {
    platform::EtwRecorder etw;
    EtwSink sink(etw);
    etw.enable(c.enabled, c.session_level);
    sink.write(Event{c.level, "x", "m", {}, kNoSpans});
    EXPECT_EQ(etw.written().size(), c.written ? 1u : 0u)
        << "session " << c.enabled << "/" << int(c.session_level) << " level " << int(c.level);
  }
}

TEST(EtwSink, RefusedRegistrationWritesNothing) {
  platform::EtwRecorder etw(/*refuse_registration=*/true);
  EtwSink sink(etw);
  EXPECT_FALSE(sink.registered());
  etw.enable(true, 0);  // no callback was kept: nothing happens
  sink.write(Event{Level::Error, "x", "m", {}, kNoSpans});
  // Traits are recorded only for a registration that succeeded.
  EXPECT_TRUE(etw.traits().empty());
  EXPECT_TRUE(etw.written().empty());
}

}  // namespace
}  // namespace keltrin::logging
