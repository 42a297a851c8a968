#include "hook_capture/allow_list.h"

#include "util/unicode.h"

namespace keltrin::hook_capture {

bool program_allowed(const std::vector<std::string>& allowlist,
                     const std::optional<std::string>& program_name) {
  if (allowlist.empty()) return true;
  if (!program_name) return false;
  const std::string name = util::to_lower(*program_name);
  for (const std::string& entry : allowlist) {
    if (name.find(util::to_lower(entry)) != std::string::npos) return true;
  }
  return false;
}

}  // namespace keltrin::hook_capture
