// The roaming application-data folder from the shell's known-folder lookup.
#include "platform/known_folders.h"

// initguid.h makes knownfolders.h define FOLDERID_RoamingAppData here (as a selectany constant), so the
// platform library needs no uuid import library.
#include <initguid.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

namespace keltrin::platform {
namespace {

class ShellKnownFolders final : public KnownFolders {
 public:
  std::optional<std::filesystem::path> roaming_app_data() const override {
    PWSTR text = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &text);
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(hr) && text != nullptr) folder = std::filesystem::path(std::wstring(text));
    // The shell may hand out a buffer even when it fails; it is ours to free either way.
    CoTaskMemFree(text);
    return folder;
  }
};

}  // namespace

const KnownFolders& system_known_folders() {
  static const KnownFolders* folders = new ShellKnownFolders;
  return *folders;
}

}  // namespace keltrin::platform
