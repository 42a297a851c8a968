// Opening an address (a web page, a mail or telephone address) with the desktop's default handler.
//
// Windows hands the address to ShellExecuteW; Linux to xdg-open, with the address as its one
// argument and no shell in between, so no character of the address can change what runs. Both
// return once the handler has been started, without waiting for it.
//
// Thread safety: may be called from any thread.
#pragma once

#include <string>
#include <string_view>

#include "util/result.h"

namespace keltrin::platform {

Result<void> open_url(std::string_view url);

namespace standin {
// Starts `program` with the address as its only argument (found through the search path) and
// returns its process id without waiting; open_url uses "xdg-open" and reaps the child on a thread
// of its own. Linux builds only.
Result<long> spawn_url_handler(const std::string& program, std::string_view url);
}  // namespace standin

}  // namespace keltrin::platform
