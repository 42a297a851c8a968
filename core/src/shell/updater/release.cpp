/*
 * Turns a release description's JSON into a Release. It requires a non-empty version text that
 * parse_version accepts, optional notes and pub_date that are null or text, and a platforms object
 * whose each entry has non-empty url and signature texts; the first problem found ends parsing
 * with a text naming where it was.
 */
#include "shell/updater/release.h"

#include <fmt/format.h>

#include "json/reader.h"

namespace keltrin::shell::updater {
namespace {

const json::Value* member(const json::Object& object, std::string_view key) {
  const auto it = object.find(std::string(key));
  return it == object.end() ? nullptr : &it->second;
}

Result<std::string> text_member(const json::Object& object, std::string_view key, std::string_view where) {
  const auto* value = member(object, key);
  // A missing member, a non-text and an empty text all fail with one message, e.g. "the package
  // for <target> needs a text `url`".
  if (!value || value->kind() != json::Kind::String || value->as_string().empty())
    return Err(fmt::format("{} needs a text `{}`", where, key));
  return value->as_string();
}

}  // namespace

Result<Release> parse_release(std::string_view body) {
  auto parsed = json::parse_value(body);
  if (!parsed) return Err(fmt::format("the release description is not JSON: {}", parsed.error()));
  if (parsed->kind() != json::Kind::Object) return Err("the release description is not a JSON object");
  const auto& object = parsed->as_object();
  Release release;
  KELTRIN_TRY_ASSIGN(std::string version, text_member(object, "version", "the release description"));
  auto semver = parse_version(version);
  if (!semver) return Err(fmt::format("the release description's version {}", semver.error()));
  release.version_text = std::move(version);
  release.version = std::move(*semver);
  for (const auto key : {"notes", "pub_date"}) {
    const auto* value = member(object, key);
    // Absent and null are treated alike and leave the field as it was.
    if (!value || value->is_null()) continue;
    if (value->kind() != json::Kind::String)
      return Err(fmt::format("the release description's `{}` must be a text", key));
    if (std::string_view(key) == "notes") {
      release.notes = value->as_string();
    } else {
      release.pub_date = value->as_string();
    }
  }
  const auto* platforms = member(object, "platforms");
  if (!platforms || platforms->kind() != json::Kind::Object)
    return Err("the release description needs an object `platforms`");
  for (const auto& [target, entry] : platforms->as_object()) {
    const auto where = fmt::format("the package for {}", target);
    if (entry.kind() != json::Kind::Object) return Err(fmt::format("{} is not an object", where));
    KELTRIN_TRY_ASSIGN(std::string url, text_member(entry.as_object(), "url", where));
    KELTRIN_TRY_ASSIGN(std::string signature, text_member(entry.as_object(), "signature", where));
    release.platforms.emplace(target, ReleasePackage{std::move(url), std::move(signature)});
  }
  // Moved last: object and platforms point into *parsed, so the move must follow their final use.
  release.raw = std::move(*parsed);
  return release;
}

}  // namespace keltrin::shell::updater
