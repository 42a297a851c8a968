/*
 * Reads a socket up to the request head's blank line and returns the target named in its first
 * line.
 */
#include "support/standin/http_request.h"

#include <poll.h>
#include <sys/socket.h>

namespace keltrin::test {

std::optional<std::string> read_request_path(int client, int timeout_ms) {
  std::string request;
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
    if (timeout_ms >= 0) {
      pollfd fd{client, POLLIN, 0};
      if (poll(&fd, 1, timeout_ms) <= 0) return std::nullopt;
    }
    char buffer[4096];
    const auto got = recv(client, buffer, sizeof(buffer), 0);
    if (got <= 0) return std::nullopt;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  // "GET <path> HTTP/1.1"
  const auto start = request.find(' ') + 1;
  return request.substr(start, request.find(' ', start) - start);
}

}  // namespace keltrin::test
