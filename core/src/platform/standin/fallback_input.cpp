#include "platform/fallback_input.h"

namespace keltrin::platform {

// The simulated desktop has one full-HD screen.
ScreenSize primary_screen_size() {
  return ScreenSize{1920, 1080};
}

}  // namespace keltrin::platform
