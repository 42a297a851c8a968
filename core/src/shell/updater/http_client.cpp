/*
 * TransferWatch holds one request to its time limits for both HTTP clients: it counts body bytes
 * into a progress window and, on the clock the client passes in, says which limit has passed and
 * how long until the nearest one does.
 */
#include "shell/updater/http_client.h"

#include <algorithm>

#include <fmt/format.h>

namespace keltrin::shell::updater {
namespace {

std::string describe(std::chrono::milliseconds span) {
  // Whole seconds print as seconds: 60000 ms gives "60 s", 1500 ms gives "1500 ms".
  if (span.count() % 1000 == 0) return fmt::format("{} s", span.count() / 1000);
  return fmt::format("{} ms", span.count());
}

std::chrono::milliseconds until(TransferWatch::Clock::time_point end, TransferWatch::Clock::time_point now) {
  // Rounded up, so that a wait of this length ends at or after the limit, never just before it.
  return std::max(std::chrono::ceil<std::chrono::milliseconds>(end - now), std::chrono::milliseconds(0));
}

}  // namespace

bool allowed_address(std::string_view url, const HttpOptions& options) {
  return url.starts_with("https://") || (options.allow_plain_http && url.starts_with("http://"));
}

TransferWatch::TransferWatch(RequestLimits limits, Clock::time_point start)
    : limits_(limits), start_(start), window_start_(start) {}

void TransferWatch::received(std::uint64_t bytes, Clock::time_point now) {
  window_bytes_ += bytes;
  // The window restarts only once progress_bytes have arrived, and any surplus is dropped: with
  // 1024, pieces of 600 and 500 restart it at 1100 and the next window counts from zero.
  if (window_bytes_ >= limits_.progress_bytes) {
    window_start_ = now;
    window_bytes_ = 0;
  }
}

std::optional<std::string> TransferWatch::overdue(Clock::time_point now) const {
  // The overall limit is checked first, so when both have passed its text is the one reported.
  if (limits_.total && now - start_ >= *limits_.total)
    return fmt::format("no complete answer within {}", describe(*limits_.total));
  if (limits_.stall && now - window_start_ >= *limits_.stall)
    return fmt::format("the transfer stalled: less than {} bytes arrived in {}", limits_.progress_bytes,
                       describe(*limits_.stall));
  return std::nullopt;
}

std::optional<std::chrono::milliseconds> TransferWatch::time_left(Clock::time_point now) const {
  std::optional<std::chrono::milliseconds> left;
  if (limits_.total) left = until(start_ + *limits_.total, now);
  if (limits_.stall) {
    const auto stall_left = until(window_start_ + *limits_.stall, now);
    left = left ? std::min(*left, stall_left) : stall_left;
  }
  return left;
}

}  // namespace keltrin::shell::updater
