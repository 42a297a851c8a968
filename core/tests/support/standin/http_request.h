// Reads the request the loopback stand-in servers are sent (Linux builds only).
#pragma once

#include <optional>
#include <string>

namespace keltrin::test {

// Reads a request head from `client` up to its blank line (or 16 KiB of it) and gives the path of
// its request line; none when the client closed first or, with `timeout_ms` not negative, sent
// nothing for that long. A negative `timeout_ms` waits as long as the client keeps the connection.
std::optional<std::string> read_request_path(int client, int timeout_ms = -1);

}  // namespace keltrin::test
