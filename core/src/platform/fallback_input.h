// The fallback input: what the executor does not send through its own batch of scan-code records.
// Keys without a usable scan code (by virtual key, or as a Unicode character), moving the pointer to
// an absolute pixel of the primary screen, and turning the wheels. Each call sends its event at
// once, bypassing the executor's batch.
//
// `SendInputFallback` is the one implementation, our own code over an InputSink: on Windows over the
// real SendInput with the real screen size, on Linux over the simulated desktop, whose SendInput
// then records these events like any other.
//
// Thread safety: an instance is used by one thread at a time (the executor thread creates and owns
// its own). `primary_screen_size` may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/input_sink.h"
#include "util/result.h"

namespace keltrin::platform {

enum class KeyDirection : std::uint8_t { Press, Release };
enum class WheelAxis : std::uint8_t { Vertical, Horizontal };

struct ScreenSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The primary screen's size in pixels (GetSystemMetrics on Windows; the simulated desktop's screen,
// 1920 x 1080, on Linux).
ScreenSize primary_screen_size();

class FallbackInput {
 public:
  virtual ~FallbackInput() = default;

  // The name log lines give it ("falling back to fallback input").
  virtual std::string_view name() const = 0;

  // Presses or releases a key by virtual key (wVk, its scan code as the layout reports it, and the
  // extended flag when asked).
  virtual Result<void> send_virtual_key(std::uint16_t vk, bool extended, KeyDirection direction) = 0;
  // Presses or releases the key that types one UTF-16 unit (KEYEVENTF_UNICODE).
  virtual Result<void> send_unicode(char16_t unit, KeyDirection direction) = 0;
  // Moves the pointer to pixel (x, y) of the primary screen in one absolute move.
  virtual Result<void> move_absolute(std::int32_t x, std::int32_t y) = 0;
  // Turns a wheel by whole notches: positive is forward (vertical) or to the right (horizontal).
  virtual Result<void> scroll(WheelAxis axis, std::int32_t notches) = 0;
};

inline constexpr std::string_view kFallbackInputName = "fallback input";

class SendInputFallback final : public FallbackInput {
 public:
  using ScreenSource = std::function<ScreenSize()>;

  // The sink must outlive the instance; the screen size is asked for at every absolute move.
  explicit SendInputFallback(InputSink& sink, ScreenSource screen = primary_screen_size);

  std::string_view name() const override { return kFallbackInputName; }
  Result<void> send_virtual_key(std::uint16_t vk, bool extended, KeyDirection direction) override;
  Result<void> send_unicode(char16_t unit, KeyDirection direction) override;
  Result<void> move_absolute(std::int32_t x, std::int32_t y) override;
  Result<void> scroll(WheelAxis axis, std::int32_t notches) override;

  // The absolute coordinate (0 to 65,535 across the screen) of a pixel on an axis of `extent`
  // pixels: pixel x 65,535 / (extent - 1), rounded to nearest, held within the 32-bit range.
  static std::int32_t to_absolute(std::int32_t pixel, std::int32_t extent);

 private:
  Result<void> send_one(const InputRecord& record);

  InputSink& sink_;
  ScreenSource screen_;
};

}  // namespace keltrin::platform
