// The updater's HTTP client: GET requests over HTTPS, the body streamed to the caller in pieces.
//
// libcurl serves the Linux builds, WinHTTP the windows build. Only https addresses are fetched,
// redirects included; plain http is allowed only when the client is made for tests with
// allow_plain_http.
//
// Every request is held to its RequestLimits, counted from the moment its call was asked (CallStart):
// a server that answers slowly or not at all ends the request with a failure text instead of
// holding its thread. Both clients keep the limits through one TransferWatch and nothing else, so
// that they end a request at the same moment and always with the watch's words. A request whose
// call is stopped (the program closes) ends at once with "the program is closing", the words the
// update threads answer every held call with then (update_threads.h).
//
// Thread safety: one client may serve several requests at once from different threads; the
// callbacks of a request run on the thread that called get. A TransferWatch belongs to one request.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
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
};

// How long one request may take. The updater's own values for each kind of request are in
// updater.h.
struct RequestLimits {
  // The whole request, from its start to the last byte of the body; unset: no overall bound.
  std::optional<std::chrono::milliseconds> total;
  // The request is given up when less than `progress_bytes` of the body arrive within `stall`,
  // counted from its start and anew each time that much has arrived; unset: no such bound. A server
  // that trickles a byte now and then makes no progress by this measure.
  std::optional<std::chrono::milliseconds> stall;
  std::uint64_t progress_bytes = 1024;
  bool operator==(const RequestLimits&) const = default;
};

// Keeps one request to its limits on the clock it is given: the client reports each piece of the
// body and asks, whenever it wakes, whether a limit has passed.
class TransferWatch {
 public:
  using Clock = std::chrono::steady_clock;
  TransferWatch(RequestLimits limits, Clock::time_point start);

  void received(std::uint64_t bytes, Clock::time_point now);
  // Once a limit has passed at `now`, what went wrong: "no complete answer within 60 s", "the
  // transfer stalled: less than 1024 bytes arrived in 30 s".
  std::optional<std::string> overdue(Clock::time_point now) const;
  // How long from `now` until the nearest limit passes (zero once one has); none without limits.
  std::optional<std::chrono::milliseconds> time_left(Clock::time_point now) const;

 private:
  RequestLimits limits_;
  Clock::time_point start_;
  Clock::time_point window_start_;  // since the last time `progress_bytes` had arrived
  std::uint64_t window_bytes_ = 0;
};

// The failure of an update call that the program's close ended: "the program is closing".
inline constexpr std::string_view kClosingText = "the program is closing";

// One update call as its requests see it: the moment it was asked, from which their limits count,
// and the stop the program asks when it closes.
struct CallStart {
  TransferWatch::Clock::time_point asked = TransferWatch::Clock::now();
  std::stop_token stop;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Called with the response's head before its first piece (also for an empty body); a failure
  // returned here ends the transfer with that failure.
  using OnHead = std::function<Result<void>(const ResponseHead&)>;
  // Called with each piece of the body in order; a failure ends the transfer with that failure.
  using OnPiece = std::function<Result<void>(std::string_view piece)>;

  // Fetches `url` with the given Accept header within `limits`, counted from `call.asked` (a call
  // that is past them already fails before it connects). Fails on a transport failure (with the
  // client's own text), on a passed limit ("could not fetch <url>: " and the watch's text), on the
  // call's stop, or when a callback failed; any status is a success of get.
  virtual Result<ResponseHead> get(const std::string& url, std::string_view accept,
                                   const RequestLimits& limits, const CallStart& call, const OnHead& on_head,
                                   const OnPiece& on_piece) = 0;
};

// The build's client: libcurl on Linux, WinHTTP on Windows.
std::shared_ptr<HttpClient> make_http_client(HttpOptions options = {});

// Whether the address is one the client would fetch under these options ("https://", or
// "http://" when plain http is allowed).
bool allowed_address(std::string_view url, const HttpOptions& options);

}  // namespace keltrin::shell::updater
