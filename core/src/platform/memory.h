// Large texts: room for a text the program fills once with tens of megabytes (a library listing's
// reply), advised to the system as large-page memory.
//
// The system charges a page fault for each 4 KiB page of fresh memory on its first touch. For a
// text of tens of megabytes that is thousands of faults, and on some machines (virtual ones above
// all, where one costs some 20 µs) they take longer than producing the text itself. Where the system
// offers large pages for ordinary memory (Linux's transparent huge pages), the room of such a text
// is advised to be backed by them before anything is written into it: 512 times fewer faults.
// Windows gives large pages only to programs that hold the lock-pages privilege and ask for them
// when they allocate, so the advice is nothing there. The advice never changes a text's contents.
//
// Thread safety: free functions; a text is used by one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace keltrin::platform {

// Below this size a text grows as std::string grows it.
inline constexpr std::size_t kLargeText = std::size_t{4} << 20;
// The least room of a large text. Room of this size comes straight from the system and goes back to
// it when the text is freed; the C library keeps smaller freed blocks for reuse, up to tens of
// megabytes on each thread that ever built a large text.
inline constexpr std::size_t kLargeRoom = std::size_t{32} << 20;

// Advises the whole large pages inside [data, data + size) as such; nothing where there are none.
void advise_large_pages(void* data, std::size_t size);

// Makes room for `capacity` bytes in `text`, at least twice its former room: past kLargeText, by
// moving it into room of at least kLargeRoom advised with advise_large_pages. Room not written to
// costs address space, not memory.
void reserve_large(std::string& text, std::size_t capacity);

// Appends `piece` to `text`, making the room with reserve_large.
void append_large(std::string& text, std::string_view piece);

}  // namespace keltrin::platform
