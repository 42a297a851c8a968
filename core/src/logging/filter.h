// The log filter: an ordered list of directives read from the KELTRIN_LOG text, each selecting a
// target prefix (or every target) and the most verbose level written for it.
//
// Directive forms: "level" (every target), "target" (every level of that target) and
// "target=level"; a level is off, error, warn, info, debug, trace (any case) or a number 0-5. A
// target matches every target that begins with it (a plain, case-sensitive prefix). Where several
// directives match, the most specific decides: one with a target beats one without, a longer target
// beats a shorter one, and for the same target the later one wins. Targets that no directive matches
// are silent. With no valid directive the filter is ERROR for every target.
//
// Thread safety: a Filter is immutable after parsing and may be read from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/log.h"

namespace keltrin::logging {

struct Directive {
  std::optional<std::string> target;  // empty: every target
  Level level;
};

class Filter {
 public:
  // Parses the text; every piece that does not parse is skipped and its warning line ("ignoring
  // `<piece>`: <reason>", without line end, the piece's control characters escaped as the console
  // sink escapes a message) is appended to `warnings`.
  static Filter parse(std::string_view text, std::vector<std::string>* warnings = nullptr);

  bool enabled(Level level, std::string_view target) const;
  // The most verbose level any directive allows.
  Level max_level() const { return max_level_; }
  // In the order they decide: the most specific first.
  const std::vector<Directive>& directives() const { return directives_; }

 private:
  std::vector<Directive> directives_;
  Level max_level_ = Level::Off;
};

// Parses a level name (any case) or number 0-5.
std::optional<Level> parse_level(std::string_view text);

}  // namespace keltrin::logging
