// The release description reader: any body is refused with a text saying what is wrong, or read into
// a release that keeps the JSON it came from and reads the same from that JSON's compact text. A body
// that is not JSON is never read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "json/reader.h"
#include "json/writer.h"
#include "shell/updater/release.h"
#include "shell/updater/version.h"

namespace {

using namespace keltrin;
using shell::updater::Release;

bool same_release(const Release& a, const Release& b) {
  if (a.version_text != b.version_text || !(a.version == b.version) || a.version.build != b.version.build ||
      a.notes != b.notes || a.pub_date != b.pub_date || !(a.raw == b.raw) ||
      a.platforms.size() != b.platforms.size())
    return false;
  for (const auto& [target, package] : a.platforms) {
    const auto it = b.platforms.find(target);
    if (it == b.platforms.end() || it->second.url != package.url || it->second.signature != package.signature)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto release = shell::updater::parse_release(body);
  if (!release) {
    fuzz::require(!release.error().empty(), "a refusal says what is wrong", body);
    return 0;
  }
  auto value = json::parse_value(body);
  fuzz::require(value.has_value() && *value == release->raw, "the release keeps the JSON it was sent", body);
  auto version = shell::updater::parse_version(release->version_text);
  fuzz::require(
      version.has_value() && *version == release->version && version->build == release->version.build,
      "the version is the one its text names", body);
  for (const auto& [target, package] : release->platforms) {
    fuzz::require(!package.url.empty() && !package.signature.empty(),
                  "every package has a url and a signature", body);
  }
  auto again = shell::updater::parse_release(json::to_json(release->raw));
  fuzz::require(again.has_value() && same_release(*again, *release),
                "the compact text reads as the same release", body);
  return 0;
}
