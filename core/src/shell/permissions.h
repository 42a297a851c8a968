// The permission set: which shell and plugin operations ("plugin:<name>|<operation>") the page may
// invoke, resolved once from the grant (config/permissions.conf) against the shell's catalogue
// (permission_catalogue.conf) into one entry per allowed operation.
//
// Resolution expands each granted set into its permissions and each permission into the commands it
// allows; a granted deny permission removes its commands again. Every remaining command is one entry
// for the grant's window patterns and, when the grant says so, the application's own pages only.
// Checks are lookups in these entries; nothing is resolved per call.
//
// Thread safety: built once, then only read; check may be called from any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shell/embedded_file.h"
#include "util/result.h"

namespace keltrin::shell {

struct PermissionEntry {
  std::string plugin;                // the owner: a core group such as "window" or a plugin such as "updater"
  std::string command;               // as the page names it: "set_title"
  std::vector<std::string> windows;  // label patterns; "*" matches any run of characters
  bool local_only = true;
};

class PermissionSet {
 public:
  PermissionSet() = default;
  explicit PermissionSet(std::vector<PermissionEntry> entries,
                         std::map<std::string, std::vector<std::string>, std::less<>> scopes = {});

  // Allows the operation only if an entry for it exists, the window's label matches one of its
  // patterns and, for a local-only entry, the page is one of the application's own.
  Result<void> check(std::string_view plugin, std::string_view command, std::string_view window_label,
                     bool local_page) const;

  const std::vector<PermissionEntry>& entries() const { return entries_; }
  // The global scope of a plugin gathered from the granted permissions (empty when none).
  const std::vector<std::string>& scope(std::string_view plugin) const;

 private:
  std::vector<PermissionEntry> entries_;
  std::map<std::string, std::size_t, std::less<>> index_;  // "plugin|command" -> entry
  std::map<std::string, std::vector<std::string>, std::less<>> scopes_;
};

// Resolves the grant text against the catalogue text. Fails on a set or permission that the
// catalogue does not know, or on malformed text.
Result<PermissionSet> resolve_permissions(std::string_view catalogue, std::string_view grant);

// The catalogue the shell carries.
std::string_view permission_catalogue();

// Whether a window label matches a pattern in which "*" stands for any run of characters.
bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace keltrin::shell
