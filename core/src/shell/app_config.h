// AppConfig: what the shell needs to know about the application it runs, read from the data files of
// config/ that the build embeds (identity, window, content-security policy, updater, analytics).
//
// Every value is fixed when the program is built; nothing is read at run time. The build settings a
// packager replaces (update host, analytics hosts and site identifier, the updater's public key) are
// filled into the data files before they are embedded.
//
// Thread safety: a plain value, built once and then only read.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/embedded_file.h"
#include "util/result.h"

namespace keltrin::shell {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  auto operator<=>(const SemVer&) const = default;
};

// "MAJOR.MINOR.PATCH", each a decimal number without leading zeros.
Result<SemVer> parse_semver(std::string_view text);

struct Identity {
  std::string identifier;
  std::string product_name;
  std::string version;
  SemVer semver;
  std::vector<std::string> bundle_icons;
};

struct WindowConfig {
  std::string label;
  std::string page;
  std::string title;  // product name, one space, version
  double width = 0;   // inner size in logical pixels
  double height = 0;
  bool devtools = false;
  std::uint16_t dev_server_port = 0;
  // 32 x 32 RGBA pixels, row by row from the top.
  std::span<const std::uint8_t> icon_rgba;
};

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

struct UpdaterConfig {
  bool active = false;
  // URL templates holding "{{target}}" and "{{current_version}}".
  std::vector<std::string> endpoints;
  // Base64 of a minisign public-key file.
  std::string pubkey;
  // Whether plain http addresses are fetched too. The data files never set it: only the harness
  // does, for the loopback server of a test endpoint.
  bool allow_plain_http = false;
  // Shorter bounds for a test's server, set only by the harness; unset, the updater keeps its own
  // (the whole request for a release description; the time in which a download must bring 1 KiB).
  std::optional<std::chrono::milliseconds> description_limit;
  std::optional<std::chrono::milliseconds> download_stall_limit;
};

struct AppConfig {
  Identity identity;
  WindowConfig window;
  std::vector<CspDirective> csp;
  UpdaterConfig updater;
  std::string analytics_site_id;
};

// Parses the embedded data files. Fails with the file and line of the first problem; the build's own
// files always parse (a test holds it to that).
Result<AppConfig> load_app_config(EmbeddedFiles config_files);

// The endpoint with the updater's target name and the current version filled in.
std::string updater_url(std::string_view endpoint, std::string_view target, std::string_view version);

// "key = value" lines; "#" starts a comment line. Keys must be unique.
using Settings = std::map<std::string, std::string, std::less<>>;
Result<Settings> parse_settings(std::string_view file_name, std::string_view text);

// The lines of a data file that are neither blank nor comments, split at runs of white space.
std::vector<std::vector<std::string>> significant_lines(std::string_view text);
std::vector<std::string> split_words(std::string_view text);

}  // namespace keltrin::shell
