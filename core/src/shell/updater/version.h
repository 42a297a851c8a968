// Release versions as the updater compares them: semantic versions (MAJOR.MINOR.PATCH with an
// optional pre-release after "-" and build metadata after "+").
//
// Precedence: the three numbers in order; then a version without pre-release ranks above the same
// version with one; pre-releases compare identifier by identifier (numeric ones as numbers and
// below alphanumeric ones, which compare as bytes), a shorter list ranking below a longer one with
// the same start. Build metadata plays no part.
//
// Thread safety: a plain value type.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace keltrin::shell::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // its dot-separated identifiers
  std::string build;

  // Precedence as above; versions that differ only in their build metadata are equivalent.
  std::weak_ordering operator<=>(const Version& other) const;
  bool operator==(const Version& other) const { return (*this <=> other) == 0; }
};

// Fails with "`<text>` is not a version" on anything else than a semantic version.
Result<Version> parse_version(std::string_view text);

}  // namespace keltrin::shell::updater
