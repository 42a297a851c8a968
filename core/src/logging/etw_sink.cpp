#include "logging/etw_sink.h"

#include "logging/console_sink.h"
#include "logging/sha1.h"

namespace keltrin::logging {
namespace {

constexpr std::uint8_t kNamespace[16] = {0x48, 0x2C, 0x2D, 0xB2, 0xC3, 0x90, 0x47, 0xC8,
                                         0x87, 0xF8, 0x1A, 0x15, 0xBF, 0xC1, 0x30, 0xFB};
constexpr std::uint8_t kTraceLoggingChannel = 11;
constexpr std::uint8_t kInAnsiString = 2;
constexpr std::uint8_t kOutTypeFollows = 0x80;
constexpr std::uint8_t kOutUtf8 = 35;

// Decodes UTF-8 (malformed bytes become U+FFFD) into UTF-16 code units.
std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    bool ok = extra >= 0;
    for (int k = 1; ok && k <= extra; ++k) {
      if (i + k >= text.size()) {
        ok = false;
        break;
      }
      auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    i += extra + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

void set_u16le(std::vector<std::uint8_t>& out, std::size_t value) {
  out[0] = static_cast<std::uint8_t>(value & 0xFF);
  out[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

void append_cstring(std::vector<std::uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// A payload string is NUL-terminated, so an embedded NUL would shift every later field: it is
// written as the text \x00, as the console shows it.
void append_payload(std::vector<std::uint8_t>& out, std::string_view text) {
  for (char c : text) {
    if (c == '\0') {
      for (char e : std::string_view("\\x00")) out.push_back(static_cast<std::uint8_t>(e));
    } else {
      out.push_back(static_cast<std::uint8_t>(c));
    }
  }
  out.push_back(0);
}

std::uint8_t etw_level(Level level) {
  switch (level) {
    case Level::Error:
      return 2;
    case Level::Warn:
      return 3;
    case Level::Info:
      return 4;
    default:
      return 5;
  }
}

}  // namespace

platform::EtwGuid etw_provider_guid(std::string_view name) {
  std::vector<std::uint8_t> input(std::begin(kNamespace), std::end(kNamespace));
  for (char16_t unit : to_utf16(name)) {
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
    input.push_back(static_cast<std::uint8_t>(unit >> 8));
    input.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  }
  auto digest = sha1(input);
  platform::EtwGuid guid{};
  std::copy_n(digest.begin(), guid.size(), guid.begin());
  guid[7] = static_cast<std::uint8_t>((guid[7] & 0x0F) | 0x50);
  return guid;
}

std::vector<std::uint8_t> etw_provider_traits(std::string_view name) {
  std::vector<std::uint8_t> out(2, 0);
  append_cstring(out, name);
  set_u16le(out, out.size());
  return out;
}

std::vector<std::uint8_t> etw_event_metadata(std::string_view event_name,
                                             const std::vector<std::string_view>& field_names) {
  std::vector<std::uint8_t> out(2, 0);
  out.push_back(0);  // no event tags
  append_cstring(out, event_name);
  for (std::string_view field : field_names) {
    append_cstring(out, field);
    out.push_back(kInAnsiString | kOutTypeFollows);
    out.push_back(kOutUtf8);
  }
  set_u16le(out, out.size());
  return out;
}

EtwSink::EtwSink(platform::EtwProvider& provider, std::string_view name)
    : provider_(provider), traits_(etw_provider_traits(name)), session_(std::make_shared<SessionState>()) {
  std::weak_ptr<SessionState> weak = session_;
  registered_ = provider_.register_provider(etw_provider_guid(name),
                                            [weak](bool enabled, std::uint8_t level, std::uint64_t) {
                                              if (auto state = weak.lock()) {
                                                state->level.store(level, std::memory_order_relaxed);
                                                state->enabled.store(enabled, std::memory_order_release);
                                              }
                                            });
  // Without traits a consumer cannot tell which provider the self-describing events came from.
  if (registered_) provider_.set_provider_traits(traits_);
}

void EtwSink::write(const Event& event) {
  if (!registered_ || !session_->enabled.load(std::memory_order_acquire)) return;
  const std::uint8_t level = etw_level(event.level);
  const std::uint8_t wanted = session_->level.load(std::memory_order_relaxed);
  if (wanted != 0 && level > wanted) return;

  std::vector<std::string_view> names = {"message", "target", "spans"};
  for (const Field& f : event.fields) names.push_back(f.name);
  std::vector<std::uint8_t> metadata = etw_event_metadata("LogEvent", names);

  std::string spans = format_spans(event.spans, false);
  if (!spans.empty()) spans.pop_back();  // the separating space belongs to the console line
  std::vector<std::uint8_t> payload;
  append_payload(payload, event.message);
  append_payload(payload, event.target);
  append_payload(payload, spans);
  for (const Field& f : event.fields) append_payload(payload, f.value);

  platform::EtwEventDescriptor descriptor;
  descriptor.channel = kTraceLoggingChannel;
  descriptor.level = level;
  const platform::EtwDataBlock blocks[] = {
      {traits_, platform::EtwBlockType::ProviderMetadata},
      {metadata, platform::EtwBlockType::EventMetadata},
      {payload, platform::EtwBlockType::Payload},
  };
  provider_.write_transfer(descriptor, blocks);
}

}  // namespace keltrin::logging
