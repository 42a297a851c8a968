// ETW through advapi32. EventSetInformation is declared only for Windows 8 and later targets.
#if !defined(WINVER) || WINVER < 0x0602
#undef WINVER
#define WINVER 0x0A00
#endif
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0602
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif

#include <windows.h>

#include <evntprov.h>

#include <cstring>
#include <vector>

#include "platform/etw_provider.h"

namespace keltrin::platform {
namespace {

// The provider-traits information class; older mingw-w64 headers do not name it.
constexpr auto kEventProviderSetTraits = static_cast<EVENT_INFO_CLASS>(2);

class Win32EtwProvider final : public EtwProvider {
 public:
  bool register_provider(const EtwGuid& guid, EtwEnableCallback on_enable) override {
    if (handle_ != 0) return false;
    on_enable_ = std::move(on_enable);
    GUID id;
    std::memcpy(&id, guid.data(), sizeof id);
    REGHANDLE handle = 0;
    if (EventRegister(&id, &Win32EtwProvider::enable_callback, this, &handle) != ERROR_SUCCESS) {
      return false;
    }
    handle_ = handle;
    return handle_ != 0;
  }

  bool set_provider_traits(std::span<const std::uint8_t> traits) override {
    if (handle_ == 0) return false;
    return EventSetInformation(handle_, kEventProviderSetTraits, const_cast<std::uint8_t*>(traits.data()),
                               static_cast<ULONG>(traits.size())) == ERROR_SUCCESS;
  }

  void write_transfer(const EtwEventDescriptor& d, std::span<const EtwDataBlock> data) override {
    if (handle_ == 0 || data.size() > MAX_EVENT_DATA_DESCRIPTORS) return;
    EVENT_DESCRIPTOR descriptor{};
    descriptor.Id = d.id;
    descriptor.Version = d.version;
    descriptor.Channel = d.channel;
    descriptor.Level = d.level;
    descriptor.Opcode = d.opcode;
    descriptor.Task = d.task;
    descriptor.Keyword = d.keyword;
    std::vector<EVENT_DATA_DESCRIPTOR> blocks(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
      blocks[i].Ptr = reinterpret_cast<ULONGLONG>(data[i].bytes.data());
      blocks[i].Size = static_cast<ULONG>(data[i].bytes.size());
      // The low byte of Reserved is the block's type (payload, event or provider metadata).
      blocks[i].Reserved = static_cast<ULONG>(data[i].type);
    }
    EventWriteTransfer(handle_, &descriptor, nullptr, nullptr, static_cast<ULONG>(blocks.size()),
                       blocks.data());
  }

 private:
  static void NTAPI enable_callback(LPCGUID, ULONG is_enabled, UCHAR level, ULONGLONG match_any, ULONGLONG,
                                    PEVENT_FILTER_DESCRIPTOR, PVOID context) {
    auto* self = static_cast<Win32EtwProvider*>(context);
    // 0 disables, 1 enables; 2 asks for a state dump and changes nothing we track.
    if (is_enabled > 1 || self == nullptr || !self->on_enable_) return;
    self->on_enable_(is_enabled == 1, level, match_any);
  }

  EtwEnableCallback on_enable_;
  REGHANDLE handle_ = 0;
};

}  // namespace

EtwProvider& system_etw_provider() {
  // Never unregistered or destroyed: the process ends without shutdown code and threads may log
  // until then.
  static Win32EtwProvider* provider = new Win32EtwProvider();
  return *provider;
}

}  // namespace keltrin::platform
