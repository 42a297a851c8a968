// SHA-1, only to derive the ETW provider GUID from its name (a fixed, public algorithm; nothing here
// is a security use).
//
// Thread safety: a pure function.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace keltrin::logging {

std::array<std::uint8_t, 20> sha1(std::span<const std::uint8_t> data);

}  // namespace keltrin::logging
