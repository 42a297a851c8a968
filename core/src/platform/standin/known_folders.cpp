// The stand-in's application-data folder: the XDG data directory of the current user.
#include <cstdlib>
#include <string_view>

#include "platform/known_folders.h"

namespace keltrin::platform {
namespace {

std::optional<std::filesystem::path> absolute_from_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  // The XDG rules say a relative value is invalid and must be ignored.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

class XdgKnownFolders final : public KnownFolders {
 public:
  std::optional<std::filesystem::path> roaming_app_data() const override {
    if (auto data_home = absolute_from_env("XDG_DATA_HOME")) return data_home;
    if (auto home = absolute_from_env("HOME")) return *home / ".local" / "share";
    return std::nullopt;
  }
};

}  // namespace

const KnownFolders& system_known_folders() {
  static const KnownFolders* folders = new XdgKnownFolders;
  return *folders;
}

}  // namespace keltrin::platform
