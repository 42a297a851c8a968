/*
 * Parses semantic version text into a Version and orders Versions by precedence. parse_version
 * first splits off build metadata after the first '+', then the pre-release after the first '-' in
 * what remains. It then requires exactly three numbers. Comparison looks at the numbers first,
 * then ranks a release above its pre-releases, then compares pre-release identifiers one by one.
 */
#include "shell/updater/version.h"

#include <algorithm>
#include <charconv>
#include <tuple>

#include <fmt/format.h>

namespace keltrin::shell::updater {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Refuses leading zeros such as "01", and values beyond 64 bits, which from_chars reports as out
// of range.
bool parse_number(std::string_view text, std::uint64_t& value) {
  if (!all_digits(text) || (text.size() > 1 && text.front() == '0')) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Keeps empty parts, so "1..2" gives "1", "", "2" and an empty text gives one empty part; callers
// refuse these because their checks require non-empty text.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::weak_ordering compare_identifiers(const std::string& a, const std::string& b) {
  const bool a_numeric = all_digits(a), b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    // Numbers without leading zeros: the longer one is the larger.
    if (a.size() != b.size()) return a.size() <=> b.size();
    // Equal-length digit strings order correctly byte by byte, e.g. "19" below "21".
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric) return a_numeric ? std::weak_ordering::less : std::weak_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::weak_ordering Version::operator<=>(const Version& other) const {
  if (auto c = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch); c != 0)
    return c;
  // A release ranks above its own pre-releases.
  if (pre_release.empty() != other.pre_release.empty())
    return pre_release.empty() ? std::weak_ordering::greater : std::weak_ordering::less;
  // "alpha" against "alpha.1": the one common identifier is equal, so the shorter list ranks
  // below.
  const auto common = std::min(pre_release.size(), other.pre_release.size());
  for (std::size_t i = 0; i < common; ++i)
    if (auto c = compare_identifiers(pre_release[i], other.pre_release[i]); c != 0) return c;
  return pre_release.size() <=> other.pre_release.size();
}

Result<Version> parse_version(std::string_view text) {
  const auto refuse = [text] { return Err(fmt::format("`{}` is not a version", text)); };
  Version version;
  auto rest = text;
  // The '+' is looked for first so that a '-' inside build metadata, as in "1.0.0+b-2", is not
  // taken for a pre-release.
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    for (const auto part : split(rest.substr(plus + 1), '.'))
      if (!identifier_chars(part)) return refuse();
    version.build = std::string(rest.substr(plus + 1));
    rest = rest.substr(0, plus);
  }
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (const auto part : split(rest.substr(dash + 1), '.')) {
      // Numeric pre-release identifiers may not have leading zeros: "rc.01" is refused, while "0"
      // alone is accepted.
      if (!identifier_chars(part) || (all_digits(part) && part.size() > 1 && part.front() == '0'))
        return refuse();
      version.pre_release.emplace_back(part);
    }
    rest = rest.substr(0, dash);
  }
  const auto numbers = split(rest, '.');
  if (numbers.size() != 3 || !parse_number(numbers[0], version.major) ||
      !parse_number(numbers[1], version.minor) || !parse_number(numbers[2], version.patch))
    return refuse();
  return version;
}

}  // namespace keltrin::shell::updater
