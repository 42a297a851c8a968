/*
 * Turns the configured policy into header text, adds a per-response nonce and script hashes to it,
 * and writes that nonce into the page's script start tags.
 */
#include "shell/csp.h"

#include <algorithm>
#include <cctype>
#include <random>

#include <fmt/format.h>

namespace keltrin::shell {

// For example, default-src with 'self' followed by img-src with data: and 'self' gives
// "default-src 'self'; img-src data: 'self'".
std::string policy_text(std::span<const CspDirective> policy) {
  std::string text;
  for (const auto& directive : policy) {
    if (!text.empty()) text += "; ";
    text += directive.name;
    for (const auto& source : directive.sources) (text += ' ') += source;
  }
  return text;
}

// Works on a copy. Other directives are left unchanged, and a policy with no script-src gets
// neither the nonce nor the hashes.
std::vector<CspDirective> with_nonce(std::span<const CspDirective> policy, std::string_view nonce,
                                     std::span<const std::string> script_hashes) {
  std::vector<CspDirective> served(policy.begin(), policy.end());
  for (auto& directive : served) {
    const bool script = directive.name == "script-src";
    if (script || directive.name == "style-src")
      directive.sources.push_back(fmt::format("'nonce-{}'", nonce));
    if (script)
      for (const auto& hash : script_hashes) directive.sources.push_back(fmt::format("'{}'", hash));
  }
  return served;
}

std::string make_nonce() {
  // std::random_device draws from the operating system's generator on both builds (getrandom or
  // /dev/urandom on Linux, rand_s on Windows); a page's nonce must not be guessable by content that
  // slipped into it.
  thread_local std::random_device device;
  std::string nonce;
  // Four 32-bit draws, each zero-padded to 8 hex digits, make 32 digits.
  for (int i = 0; i < 4; ++i) nonce += fmt::format("{:08x}", static_cast<std::uint32_t>(device()));
  return nonce;
}

std::string inject_nonce(std::string_view html, std::string_view nonce) {
  // Matches "<script" in any letter case followed by '>', '/' or white space, so "<scripts" or
  // "<script-x" are not treated as script tags.
  const auto starts_script_tag = [html](std::size_t at) {
    constexpr std::string_view kTag = "<script";
    if (html.size() - at < kTag.size() + 1) return false;
    for (std::size_t i = 0; i < kTag.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(html[at + i])) != kTag[i]) return false;
    const char next = html[at + kTag.size()];
    return next == '>' || next == '/' || std::isspace(static_cast<unsigned char>(next));
  };
  std::string out;
  out.reserve(html.size());
  std::size_t pos = 0;
  while (pos < html.size()) {
    const auto open = html.find('<', pos);
    if (open == std::string_view::npos) break;
    if (!starts_script_tag(open)) {
      // Any other '<' is copied together with the text before it, and the search resumes just
      // after it.
      out.append(html.substr(pos, open + 1 - pos));
      pos = open + 1;
      continue;
    }
    // The placeholder is replaced only between the '<' and the tag's '>', or the end of the page
    // if no '>' follows; the '>' itself is copied by the later steps.
    const auto close = std::min(html.find('>', open), html.size());
    std::string tag(html.substr(open, close - open));
    for (auto at = tag.find(kNoncePlaceholder); at != std::string::npos;
         at = tag.find(kNoncePlaceholder, at + nonce.size()))
      tag.replace(at, kNoncePlaceholder.size(), nonce);
    out.append(html.substr(pos, open - pos)).append(tag);
    pos = close;
  }
  out.append(html.substr(std::min(pos, html.size())));
  return out;
}

}  // namespace keltrin::shell
