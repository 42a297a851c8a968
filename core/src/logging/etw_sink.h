// The ETW sink: one TraceLogging (self-describing) event per log event that passed the filter, from
// the provider named "Keltrin", written only while a trace session has enabled the provider for the
// event's level.
//
// The provider GUID is derived from the name as ETW event sources do it (SHA-1 over a fixed
// namespace and the upper-cased name in UTF-16 big-endian, version nibble 5). Event layout: name
// "LogEvent", level ERROR 2, WARN 3, INFO 4, DEBUG and TRACE 5, channel 11 (TraceLogging), keyword 0;
// fields, all UTF-8 strings: message, target, spans (the prefix the console would show), then the
// event's own fields.
//
// Thread safety: constructed once, before other threads log; write() may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logging/sink.h"
#include "platform/etw_provider.h"

namespace keltrin::logging {

inline constexpr std::string_view kEtwProviderName = "Keltrin";

platform::EtwGuid etw_provider_guid(std::string_view name);
// The TraceLogging provider traits: total size (u16 little-endian), the name in UTF-8, a zero byte.
std::vector<std::uint8_t> etw_provider_traits(std::string_view name);
// The self-describing metadata of an event whose fields are all UTF-8 strings: total size (u16
// little-endian), tags byte 0, event name, then per field its name, in-type ANSI string with the
// out-type flag, out-type UTF-8. Names are NUL-terminated.
std::vector<std::uint8_t> etw_event_metadata(std::string_view event_name,
                                             const std::vector<std::string_view>& field_names);

class EtwSink final : public Sink {
 public:
  explicit EtwSink(platform::EtwProvider& provider, std::string_view name = kEtwProviderName);
  bool registered() const { return registered_; }
  void write(const Event& event) override;

 private:
  // Shared with the enable callback, which the provider may keep longer than the sink lives.
  struct SessionState {
    std::atomic<bool> enabled{false};
    std::atomic<std::uint8_t> level{0};
  };

  platform::EtwProvider& provider_;
  std::vector<std::uint8_t> traits_;
  std::shared_ptr<SessionState> session_;
  bool registered_ = false;
};

}  // namespace keltrin::logging
