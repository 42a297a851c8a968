// KnownFolders: where the operating system keeps the current user's folders.
//
// The program keeps its library in the user's roaming application-data folder. The windows build asks
// the shell for that known folder; the Linux stand-in answers with the XDG data directory
// ($XDG_DATA_HOME when it is set and absolute, else $HOME/.local/share). Tests and tools that want
// the library elsewhere do not go through this facility: they hand the database an explicit directory
// (database/connection.h), or give it their own KnownFolders.
//
// Thread safety: the lookups keep no state; any thread may call them at any time.
#pragma once

#include <filesystem>
#include <optional>

namespace keltrin::platform {

class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  // The current user's roaming application-data folder, or nothing when the system cannot tell.
  virtual std::optional<std::filesystem::path> roaming_app_data() const = 0;
};

// The operating system's own answer; one process-wide instance that is never destroyed.
const KnownFolders& system_known_folders();

}  // namespace keltrin::platform
