// EmbeddedFile: one file whose bytes were compiled into the program (see cmake/KeltrinEmbed.cmake).
//
// The embedding is a build facility any library or test may use, so its record lives at the bottom
// of the layers; the shell's tables of embedded files (shell/embedded_file.h) are made of it.
//
// Thread safety: the tables are constant arrays with static storage; reading them is safe from any
// thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace keltrin::util {

struct EmbeddedFile {
  // Relative to the embedded folder, "/"-separated, for example "assets/index.js".
  std::string_view path;
  // The file's bytes; a zero byte follows them, not counted here.
  std::span<const std::uint8_t> bytes;

  std::string_view text() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
};

}  // namespace keltrin::util
