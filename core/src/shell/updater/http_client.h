// The updater's HTTP client: GET requests over HTTPS, the body streamed to the caller in pieces.
//
// libcurl serves the Linux builds, WinHTTP the windows build. Only https addresses are fetched,
// redirects included; plain http is allowed only when the client is made for tests with
// allow_plain_http.
//
// Thread safety: one client may serve several requests at once from different threads; the
// callbacks of a request run on the thread that called get.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace keltrin::shell::updater {

struct ResponseHead {
  int status = 0;
  std::optional<std::uint64_t> content_length;  // when the server announced it
};

struct HttpOptions {
  bool allow_plain_http = false;
  std::chrono::seconds connect_timeout{30};
  // A transfer that moves no byte for this long is given up.
  std::chrono::seconds stall_timeout{60};
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Called with the response's head before its first piece (also for an empty body); a failure
  // returned here ends the transfer with that failure.
  using OnHead = std::function<Result<void>(const ResponseHead&)>;
  // Called with each piece of the body in order; a failure ends the transfer with that failure.
  using OnPiece = std::function<Result<void>(std::string_view piece)>;

  // Fetches `url` with the given Accept header. Fails on a transport failure (with the client's
  // own text) or when a callback failed; any status is a success of get.
  virtual Result<ResponseHead> get(const std::string& url, std::string_view accept, const OnHead& on_head,
                                   const OnPiece& on_piece) = 0;
};

// The build's client: libcurl on Linux, WinHTTP on Windows.
std::shared_ptr<HttpClient> make_http_client(HttpOptions options = {});

// Whether the address is one the client would fetch under these options ("https://", or
// "http://" when plain http is allowed).
bool allowed_address(std::string_view url, const HttpOptions& options);

}  // namespace keltrin::shell::updater
