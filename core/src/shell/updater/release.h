// The release description: what the update server answers for one platform and version (the
// format is described in core/src/shell/updater/RELEASES.md).
//
// Thread safety: a plain value type.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "shell/updater/version.h"
#include "util/result.h"

namespace keltrin::shell::updater {

struct ReleasePackage {
  std::string url;
  std::string signature;  // the Base64 of the package's minisign signature file
};

struct Release {
  std::string version_text;
  Version version;
  std::string notes;
  std::optional<std::string> pub_date;
  std::map<std::string, ReleasePackage, std::less<>> platforms;  // keyed by the updater's target name
  json::Value raw;                                               // the description as sent
};

// Fails with a text saying what is wrong with the description.
Result<Release> parse_release(std::string_view body);

}  // namespace keltrin::shell::updater
