#include "platform/memory.h"

#include <algorithm>

namespace keltrin::platform {

void reserve_large(std::string& text, std::size_t capacity) {
  if (capacity <= text.capacity()) return;
  if (capacity < kLargeText) return text.reserve(std::max(capacity, 2 * text.capacity()));
  // std::string would copy the text into its new room before we could advise that room; a fresh
  // text is advised first and the old one copied after.
  std::string grown;
  grown.reserve(std::max({capacity, 2 * text.capacity(), kLargeRoom}));
  advise_large_pages(grown.data(), grown.capacity());
  grown.append(text);
  text.swap(grown);
}

void append_large(std::string& text, std::string_view piece) {
  reserve_large(text, text.size() + piece.size());
  text.append(piece);
}

}  // namespace keltrin::platform
