/*
 * Builds one input record per call and hands it to the sink on its own, so every call is a single
 * send of one event. Key records set the key-up bit only for releases. Absolute moves rescale
 * pixels against the screen size fetched at that call, and scrolls multiply notches by the wheel
 * delta.
 */
#include "platform/fallback_input.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace keltrin::platform {

SendInputFallback::SendInputFallback(InputSink& sink, ScreenSource screen)
    : sink_(sink), screen_(std::move(screen)) {}

Result<void> SendInputFallback::send_one(const InputRecord& record) {
  // The sink reports how many records it took; anything but one is treated as a refusal, and the
  // error is named after this instance.
  if (sink_.send_input({&record, 1}) != 1) return Err(std::string(name()) + ": SendInput refused the event");
  return {};
}

Result<void> SendInputFallback::send_virtual_key(std::uint16_t vk, bool extended, KeyDirection direction) {
  std::uint32_t flags = extended ? kKeyEventExtendedKey : 0;
  if (direction == KeyDirection::Release) flags |= kKeyEventKeyUp;
  // The scan code rides along where the layout has one, for programs that read it.
  const auto scan = static_cast<std::uint16_t>(sink_.map_virtual_key(vk) & 0xFFFF);
  return send_one(InputRecord::keyboard(vk, scan, flags));
}

Result<void> SendInputFallback::send_unicode(char16_t unit, KeyDirection direction) {
  std::uint32_t flags = kKeyEventUnicode;
  if (direction == KeyDirection::Release) flags |= kKeyEventKeyUp;
  return send_one(InputRecord::keyboard(0, static_cast<std::uint16_t>(unit), flags));
}

std::int32_t SendInputFallback::to_absolute(std::int32_t pixel, std::int32_t extent) {
  // A one-pixel (or unknown) screen would divide by zero; its only pixel maps to the origin scale.
  const double span = extent > 1 ? static_cast<double>(extent - 1) : 1.0;
  // For a 1920-pixel axis, pixel 960 gives 960 x 65,535 / 1,919 = 32,784.6, which rounds to
  // 32,785, and pixel 1,919 gives exactly 65,535.
  const double scaled = std::round(static_cast<double>(pixel) * 65535.0 / span);
  if (scaled >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (scaled <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(scaled);
}

Result<void> SendInputFallback::move_absolute(std::int32_t x, std::int32_t y) {
  // Without a screen source the size is 0 x 0, which to_absolute treats as a span of one.
  const ScreenSize screen = screen_ ? screen_() : ScreenSize{};
  return send_one(InputRecord::mouse(to_absolute(x, screen.width), to_absolute(y, screen.height), 0,
                                     kMouseEventMove | kMouseEventAbsolute));
}

Result<void> SendInputFallback::scroll(WheelAxis axis, std::int32_t notches) {
  const std::uint32_t flags = axis == WheelAxis::Vertical ? kMouseEventWheel : kMouseEventHWheel;
  return send_one(InputRecord::mouse(0, 0, notches * kWheelDelta, flags));
}

}  // namespace keltrin::platform
