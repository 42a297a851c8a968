// Windows: large pages are only for programs holding the lock-pages privilege, asked for when the
// memory is allocated; there is nothing to advise afterwards.
#include "platform/memory.h"

namespace keltrin::platform {

void advise_large_pages(void*, std::size_t) {}

}  // namespace keltrin::platform
