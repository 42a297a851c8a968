// The HTTP client of the Linux builds, on libcurl.
#include <curl/curl.h>

#include <fmt/format.h>

#include <algorithm>

#include "shell/updater/http_client.h"

namespace keltrin::shell::updater {
namespace {

struct Transfer {
  const std::string* url = nullptr;
  const HttpClient::OnHead* on_head = nullptr;
  const HttpClient::OnPiece* on_piece = nullptr;
  CURL* curl = nullptr;
  TransferWatch* watch = nullptr;
  bool head_sent = false;
  ResponseHead head;
  std::string failure;  // a callback's failure or a passed limit, which ends the transfer
};

Result<void> send_head(Transfer& transfer) {
  if (transfer.head_sent) return {};
  transfer.head_sent = true;
  long status = 0;
  curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t length = -1;
  curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  transfer.head.status = static_cast<int>(status);
  if (length >= 0) transfer.head.content_length = static_cast<std::uint64_t>(length);
  return (*transfer.on_head)(transfer.head);
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  transfer.watch->received(bytes, TransferWatch::Clock::now());
  auto sent = send_head(transfer);
  if (sent) sent = (*transfer.on_piece)(std::string_view(data, bytes));
  if (!sent) {
    transfer.failure = std::move(sent).error();
    return CURL_WRITEFUNC_ERROR;
  }
  return bytes;
}

// libcurl calls this while it waits as well as while bytes arrive (at least about once a second),
// so a server that sends nothing is noticed as surely as one that trickles.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  const auto late = transfer.watch->overdue(TransferWatch::Clock::now());
  if (!late) return 0;
  transfer.failure = fmt::format("could not fetch {}: {}", *transfer.url, *late);
  return 1;
}

long milliseconds(std::chrono::milliseconds span) {
  return static_cast<long>(std::max<std::chrono::milliseconds::rep>(span.count(), 1));
}

class CurlClient final : public HttpClient {
 public:
  explicit CurlClient(HttpOptions options) : options_(options) {
    // Once per process, before any other thread uses libcurl.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
  }

  Result<ResponseHead> get(const std::string& url, std::string_view accept, const RequestLimits& limits,
                           const OnHead& on_head, const OnPiece& on_piece) override {
    if (!allowed_address(url, options_)) return Err(fmt::format("`{}` is not an https address", url));
    CURL* curl = curl_easy_init();
    if (!curl) return Err("the HTTP client could not start");
    TransferWatch watch(limits, TransferWatch::Clock::now());
    Transfer transfer{&url, &on_head, &on_piece, curl, &watch};
    const char* protocols = options_.allow_plain_http ? "http,https" : "https";
    const std::string accept_header = fmt::format("Accept: {}", accept);
    curl_slist* headers = curl_slist_append(nullptr, accept_header.c_str());
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "keltrin-updater");
    // The overall bound is libcurl's own, exact to the millisecond; the stall bound is the watch's,
    // asked from the progress callback. A connection that cannot be made within the nearer of the
    // two could never meet them, so the connect step waits no longer.
    if (const auto left = watch.time_left(TransferWatch::Clock::now()))
      curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(*left));
    if (limits.total) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds(*limits.total));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    const CURLcode code = curl_easy_perform(curl);
    Result<void> head = code == CURLE_OK ? send_head(transfer) : Result<void>{};
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (!transfer.failure.empty()) return Err(std::move(transfer.failure));
    if (code == CURLE_OPERATION_TIMEDOUT) {
      // libcurl's own timers end at the watch's limits: the failure reads the same in both clients.
      if (const auto late = watch.overdue(TransferWatch::Clock::now()))
        return Err(fmt::format("could not fetch {}: {}", url, *late));
    }
    if (code != CURLE_OK)
      return Err(fmt::format("could not fetch {}: {}", url, error[0] ? error : curl_easy_strerror(code)));
    KELTRIN_TRY(std::move(head));
    return transfer.head;
  }

 private:
  HttpOptions options_;
};

}  // namespace

std::shared_ptr<HttpClient> make_http_client(HttpOptions options) {
  return std::make_shared<CurlClient>(options);
}

}  // namespace keltrin::shell::updater
