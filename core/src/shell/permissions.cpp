/*
 * Turns the shell's catalogue text and the grant text into a PermissionSet, then answers checks
 * against it. parse_catalogue builds one Owner per section, keyed by name. Expansion walks the
 * grant's permission references and gathers allowed and denied (owner, command) pairs plus each
 * owner's default scope. resolve_permissions keeps the allowed pairs that were never denied and
 * gives each of them the grant's window patterns and local flag. PermissionSet indexes its entries
 * by "plugin|command", so check is one map lookup followed by the local-page test and the
 * window-pattern test.
 */
#include "shell/permissions.h"

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "shell/app_config.h"

namespace keltrin::shell {
namespace {

// One catalogue section: whether it is a core group, the commands it knows, the subset granted by
// its default permission and the scope that default adds.
struct Owner {
  bool core = false;
  std::vector<std::string> commands;
  std::vector<std::string> defaults;
  std::vector<std::string> default_scope;
};

using Catalogue = std::map<std::string, Owner, std::less<>>;

// Permission names use dashes where command names use underscores, so "set_title" becomes
// "set-title".
std::string dashed(std::string_view command) {
  std::string name(command);
  for (auto& c : name)
    if (c == '_') c = '-';
  return name;
}

// Builds the index key with a bar between owner and command, as in "window|set_title".
std::string index_key(std::string_view plugin, std::string_view command) {
  return fmt::format("{}|{}", plugin, command);
}

Result<Catalogue> parse_catalogue(std::string_view text) {
  Catalogue catalogue;
  Owner* owner = nullptr;
  for (auto& words : significant_lines(text)) {
    // A section header has exactly two words, "[kind name]". For example, "[plugin updater]" gives
    // kind "plugin" and name "updater".
    if (words.size() == 2 && words[0].starts_with('[') && words[1].ends_with(']')) {
      const auto kind = words[0].substr(1);
      auto name = words[1].substr(0, words[1].size() - 1);
      if (kind != "core" && kind != "plugin") return Err(fmt::format("catalogue: unknown kind `{}`", kind));
      // The name must be unique across both kinds. A second section with the same name fails even
      // when its kind differs.
      auto [it, fresh] = catalogue.try_emplace(std::move(name));
      if (!fresh) return Err(fmt::format("catalogue: `{}` appears twice", it->first));
      owner = &it->second;
      owner->core = kind == "core";
      continue;
    }
    // Every other line must be "key = values..." inside a section. The list of values may be
    // empty.
    if (!owner || words.size() < 2 || words[1] != "=")
      return Err(fmt::format("catalogue: unexpected line starting with `{}`", words.front()));
    std::vector<std::string> values(std::make_move_iterator(words.begin() + 2),
                                    std::make_move_iterator(words.end()));
    if (words[0] == "commands") {
      owner->commands = std::move(values);
    } else if (words[0] == "default") {
      owner->defaults = std::move(values);
    } else if (words[0] == "default_scope") {
      owner->default_scope = std::move(values);
    } else {
      return Err(fmt::format("catalogue: unknown setting `{}`", words[0]));
    }
  }
  // Defaults are checked only after every line has been read, because a section's commands line
  // may come after its default line.
  for (const auto& [name, entry] : catalogue)
    for (const auto& command : entry.defaults)
      if (std::find(entry.commands.begin(), entry.commands.end(), command) == entry.commands.end())
        return Err(fmt::format("catalogue: default of `{}` names unknown command `{}`", name, command));
  return catalogue;
}

// What granting the permission sets and permissions of one grant amounts to.
struct Expansion {
  std::set<std::pair<std::string, std::string>> allowed;
  std::set<std::pair<std::string, std::string>> denied;
  std::map<std::string, std::vector<std::string>, std::less<>> scopes;

  // Grants an owner's default commands and appends its default scope. An owner with no scope
  // leaves no entry, so PermissionSet::scope falls back to its shared empty list.
  void grant_default(const std::string& name, const Owner& owner) {
    for (const auto& command : owner.defaults) allowed.emplace(name, command);
    auto& scope = scopes[name];
    scope.insert(scope.end(), owner.default_scope.begin(), owner.default_scope.end());
    if (scope.empty()) scopes.erase(name);
  }

  Result<void> grant(const Catalogue& catalogue, std::string_view reference) {
    const auto unknown = [reference] {
      return Err(fmt::format("grant: unknown permission `{}`", reference));
    };
    // "core:default" grants the defaults of every core section at once.
    if (reference == "core:default") {
      for (const auto& [name, owner] : catalogue)
        if (owner.core) grant_default(name, owner);
      return {};
    }
    // In "core:window:allow-set-title", the prefix marks a core owner, the owner is "window" and
    // the permission is "allow-set-title". "updater:default" has no prefix, so it must name a
    // plugin section.
    const bool core = reference.starts_with("core:");
    const auto rest = core ? reference.substr(5) : reference;
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos) return unknown();
    const auto owner_it = catalogue.find(rest.substr(0, colon));
    // A reference whose core prefix does not match the owner's kind counts as unknown, just like
    // an owner the catalogue lacks.
    if (owner_it == catalogue.end() || owner_it->second.core != core) return unknown();
    const auto& [name, owner] = *owner_it;
    const auto permission = rest.substr(colon + 1);
    if (permission == "default") {
      grant_default(name, owner);
      return {};
    }
    // Allow and deny only record pairs. Denials are subtracted at resolve time, so a deny takes
    // effect wherever it appears in the grant.
    for (const auto& command : owner.commands) {
      if (permission == "allow-" + dashed(command)) return allowed.emplace(name, command), Result<void>{};
      if (permission == "deny-" + dashed(command)) return denied.emplace(name, command), Result<void>{};
    }
    return unknown();
  }
};

}  // namespace

// For example, pattern "a*b" against "axb": the star is noted, then 'b' fails against 'x', so the
// match retries one character later, 'b' matches 'b' and both ends are reached.
bool label_matches(std::string_view pattern, std::string_view label) {
  // Iterative glob with one backtrack point: linear in practice and never recursive.
  std::size_t p = 0, l = 0, star = std::string_view::npos, resume = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      l = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars were skipped above, so "main*" matches "main" as well.
  return p == pattern.size();
}

PermissionSet::PermissionSet(std::vector<PermissionEntry> entries,
                             std::map<std::string, std::vector<std::string>, std::less<>> scopes)
    : entries_(std::move(entries)), scopes_(std::move(scopes)) {
  // If two entries share a key, emplace keeps the first index.
  for (std::size_t i = 0; i < entries_.size(); ++i)
    index_.emplace(index_key(entries_[i].plugin, entries_[i].command), i);
}

Result<void> PermissionSet::check(std::string_view plugin, std::string_view command,
                                  std::string_view window_label, bool local_page) const {
  const auto it = index_.find(index_key(plugin, command));
  // A command with no entry is refused before the local and window tests run.
  if (it == index_.end()) return Err(fmt::format("plugin:{}|{} is not allowed", plugin, command));
  const auto& entry = entries_[it->second];
  if (entry.local_only && !local_page)
    return Err(fmt::format("plugin:{}|{} is not allowed from a remote page", plugin, command));
  for (const auto& pattern : entry.windows)
    if (label_matches(pattern, window_label)) return {};
  return Err(fmt::format("plugin:{}|{} is not allowed in window `{}`", plugin, command, window_label));
}

const std::vector<std::string>& PermissionSet::scope(std::string_view plugin) const {
  // The static empty list gives a reference that stays valid for unknown plugins.
  static const std::vector<std::string> kNone;
  const auto it = scopes_.find(plugin);
  return it == scopes_.end() ? kNone : it->second;
}

Result<PermissionSet> resolve_permissions(std::string_view catalogue_text, std::string_view grant_text) {
  KELTRIN_TRY_ASSIGN(const auto catalogue, parse_catalogue(catalogue_text));
  KELTRIN_TRY_ASSIGN(const auto grant, parse_settings("permissions.conf", grant_text));
  const auto setting = [&grant](std::string_view key) -> Result<std::string> {
    const auto it = grant.find(key);
    if (it == grant.end()) return Err(fmt::format("grant: `{}` is missing", key));
    return it->second;
  };
  auto windows = setting("windows");
  auto local = setting("local");
  auto permissions = setting("permissions");
  // If several settings are missing, the error names the first of windows, local and permissions,
  // in that order.
  for (const auto* value : {&windows, &local, &permissions})
    if (!*value) return Err(value->error());
  if (*local != "true" && *local != "false") return Err("grant: `local` must be true or false");

  Expansion expansion;
  for (const auto& reference : split_words(*permissions)) {
    KELTRIN_TRY(expansion.grant(catalogue, reference));
  }
  std::vector<PermissionEntry> entries;
  const auto patterns = split_words(*windows);
  // allowed is an ordered set, so entries come out sorted by owner and then command. All of them
  // share the same window patterns and local flag.
  for (const auto& [plugin, command] : expansion.allowed)
    if (!expansion.denied.contains({plugin, command}))
      entries.push_back({plugin, command, patterns, *local == "true"});
  return PermissionSet(std::move(entries), std::move(expansion.scopes));
}

std::string_view permission_catalogue() {
  // Returns an empty view when the embedded file is not found.
  const auto* file = find_file(embedded::shell_files(), "permission_catalogue.conf");
  return file ? file->text() : std::string_view{};
}

}  // namespace keltrin::shell
