#include "platform/thread_control.h"

namespace keltrin::platform {

ThreadControl& system_thread_control() {
  // A CI machine is shared: the stand-in records what it is asked instead of pinning or raising
  // threads.
  static RecordingThreadControl* control = new RecordingThreadControl;  // never destroyed
  return *control;
}

}  // namespace keltrin::platform
