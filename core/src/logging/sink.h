// A destination of log events behind the filter: the console and ETW sinks implement it.
//
// Thread safety: write() is called from any thread, concurrently; each sink serialises what needs it.
#pragma once

#include "logging/log.h"

namespace keltrin::logging {

class Sink {
 public:
  virtual ~Sink() = default;
  // Called only for events that the filter let through.
  virtual void write(const Event& event) = 0;
};

}  // namespace keltrin::logging
