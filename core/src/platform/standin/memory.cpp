// Linux: transparent huge pages, asked for with madvise.
#include <sys/mman.h>

#include <cstdint>

#include "platform/memory.h"

namespace keltrin::platform {

void advise_large_pages(void* data, std::size_t size) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + size) & ~(kHugePage - 1);
  if (end <= begin) return;
  // Advice only: a kernel without transparent huge pages refuses it, and the memory works the same.
  (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace keltrin::platform
