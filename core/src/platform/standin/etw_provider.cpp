// Linux has no ETW: the process's provider is a recorder, so the sink's whole path runs and a test
// can look at what reached it.
#include "platform/etw_provider.h"

namespace keltrin::platform {

EtwProvider& system_etw_provider() {
  static EtwRecorder* recorder = new EtwRecorder();  // never destroyed: threads may log at exit
  return *recorder;
}

}  // namespace keltrin::platform
