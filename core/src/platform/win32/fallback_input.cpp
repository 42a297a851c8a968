#include "platform/fallback_input.h"

#include <windows.h>

namespace keltrin::platform {

ScreenSize primary_screen_size() {
  return ScreenSize{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

}  // namespace keltrin::platform
