#include "platform/standin/input_sink.h"

namespace keltrin::platform {
namespace standin {

StandinInputSink& desktop_input() {
  // Never destroyed: the detached executor may still send while the process exits.
  static StandinInputSink& sink = []() -> StandinInputSink& {
    auto* s = new StandinInputSink();
    // The desktop runs as long as the program; keep a recent window of what was sent.
    s->set_history_limit(4096);
    return *s;
  }();
  return sink;
}

}  // namespace standin

InputSink& system_input_sink() {
  return standin::desktop_input();
}

}  // namespace keltrin::platform
