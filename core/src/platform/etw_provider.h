// Event Tracing for Windows, as far as the log's ETW sink needs it: register one provider, give it
// its TraceLogging traits, learn which level a trace session asks for, and write self-describing
// events.
//
// The windows build talks to advapi32; the Linux builds get an EtwRecorder that keeps what it was
// given. EtwRecorder is defined here, inline, so tests of both builds can drive a sink with it.
//
// Thread safety: register_provider() and set_provider_traits() are called once, at start-up, before
// other threads log; write_transfer() may then be called from any thread. The enable callback runs
// on whatever thread ETW (or the recorder's enable()) calls it on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

namespace keltrin::platform {

// A GUID in its in-memory byte order (Data1, Data2, Data3 little-endian, Data4 as is).
using EtwGuid = std::array<std::uint8_t, 16>;

struct EtwEventDescriptor {
  std::uint16_t id = 0;
  std::uint8_t version = 0;
  std::uint8_t channel = 0;
  std::uint8_t level = 0;
  std::uint8_t opcode = 0;
  std::uint16_t task = 0;
  std::uint64_t keyword = 0;
};

// What a block of event data is, as ETW's data descriptors mark it.
enum class EtwBlockType : std::uint8_t { Payload = 0, EventMetadata = 1, ProviderMetadata = 2 };

struct EtwDataBlock {
  std::span<const std::uint8_t> bytes;
  EtwBlockType type = EtwBlockType::Payload;
};

// Called when a trace session enables or disables the provider, with the most verbose level it asks
// for (0 means every level) and its match-any keywords.
using EtwEnableCallback = std::function<void(bool enabled, std::uint8_t level, std::uint64_t keywords)>;

class EtwProvider {
 public:
  virtual ~EtwProvider() = default;
  // Registers the provider once; false when the system refuses.
  virtual bool register_provider(const EtwGuid& guid, EtwEnableCallback on_enable) = 0;
  // Passes the TraceLogging provider-traits blob (information class 2). Only after registration.
  virtual bool set_provider_traits(std::span<const std::uint8_t> traits) = 0;
  virtual void write_transfer(const EtwEventDescriptor& descriptor, std::span<const EtwDataBlock> data) = 0;
};

// The process's provider: real ETW in the windows build, a recorder in the Linux builds. Lives for
// the whole process.
EtwProvider& system_etw_provider();

// Keeps every call it receives; can be told to refuse registration and can play a trace session
// enabling the provider.
class EtwRecorder final : public EtwProvider {
 public:
  struct Written {
    EtwEventDescriptor descriptor;
    std::vector<std::vector<std::uint8_t>> blocks;
    std::vector<EtwBlockType> types;
  };

  explicit EtwRecorder(bool refuse_registration = false) : refuse_(refuse_registration) {}

  bool register_provider(const EtwGuid& guid, EtwEnableCallback on_enable) override {
    std::lock_guard lock(mutex_);
    registrations_.push_back(guid);
    if (refuse_) return false;
    on_enable_ = std::move(on_enable);
    return true;
  }
  bool set_provider_traits(std::span<const std::uint8_t> traits) override {
    std::lock_guard lock(mutex_);
    traits_.emplace_back(traits.begin(), traits.end());
    return true;
  }
  void write_transfer(const EtwEventDescriptor& descriptor, std::span<const EtwDataBlock> data) override {
    Written w{descriptor, {}, {}};
    for (const EtwDataBlock& block : data) {
      w.blocks.emplace_back(block.bytes.begin(), block.bytes.end());
      w.types.push_back(block.type);
    }
    std::lock_guard lock(mutex_);
    written_.push_back(std::move(w));
  }

  // Plays a trace session changing what it asks of the provider.
  void enable(bool enabled, std::uint8_t level, std::uint64_t keywords = 0) {
    EtwEnableCallback callback;
    {
      std::lock_guard lock(mutex_);
      callback = on_enable_;
    }
    if (callback) callback(enabled, level, keywords);
  }

  std::vector<EtwGuid> registrations() const {
    std::lock_guard lock(mutex_);
    return registrations_;
  }
  std::vector<std::vector<std::uint8_t>> traits() const {
    std::lock_guard lock(mutex_);
    return traits_;
  }
  std::vector<Written> written() const {
    std::lock_guard lock(mutex_);
    return written_;
  }

 private:
  bool refuse_;
  mutable std::mutex mutex_;
  EtwEnableCallback on_enable_;
  std::vector<EtwGuid> registrations_;
  std::vector<std::vector<std::uint8_t>> traits_;
  std::vector<Written> written_;
};

}  // namespace keltrin::platform
