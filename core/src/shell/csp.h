// The content-security policy as served with a page, and the per-response nonce.
//
// The configured policy (AppConfig::csp) is extended for every response with a fresh nonce, added to
// "script-src" and "style-src", and with the script hashes kept with the embedded files, added to
// "script-src". Script elements of a page that carry kNoncePlaceholder as their nonce get the same
// nonce written in.
//
// Thread safety: free functions over values; make_nonce may be called from any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_config.h"

namespace keltrin::shell {

// What a page writes as the nonce of a script element that the shell is to fill in:
// <script nonce="__KELTRIN_SCRIPT_NONCE__" src="...">.
inline constexpr std::string_view kNoncePlaceholder = "__KELTRIN_SCRIPT_NONCE__";

// The directives in order, "; " between them, each followed by its sources with single spaces.
std::string policy_text(std::span<const CspDirective> policy);

// The policy with 'nonce-<nonce>' added to script-src and style-src and each hash (for example
// "sha256-...") added to script-src as a quoted source.
std::vector<CspDirective> with_nonce(std::span<const CspDirective> policy, std::string_view nonce,
                                     std::span<const std::string> script_hashes = {});

// 128 bits from the system's random source as 32 lower-case hex digits (valid in a CSP nonce and in
// an HTML attribute without escaping). Every call gives a fresh one.
std::string make_nonce();

// The page with kNoncePlaceholder replaced by `nonce` inside every <script ...> start tag; text
// elsewhere in the page is left as it is.
std::string inject_nonce(std::string_view html, std::string_view nonce);

}  // namespace keltrin::shell
