// The HTTP client of the Linux builds, on libcurl.
#include <curl/curl.h>

#include <fmt/format.h>

#include <algorithm>
#include <stop_token>

#include "shell/updater/http_client.h"

namespace keltrin::shell::updater {
namespace {

struct Transfer {
  const HttpClient::OnHead* on_head = nullptr;
  const HttpClient::OnPiece* on_piece = nullptr;
  CURL* curl = nullptr;
  TransferWatch* watch = nullptr;
  bool head_sent = false;
  ResponseHead head;
  std::string failure;  // a callback's failure, which ends the transfer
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

// How long one wait of the transfer may last: until the nearest limit, and a second at most when
// there is none.
int wait_ms(const TransferWatch& watch) {
  const auto left = watch.time_left(TransferWatch::Clock::now());
  if (!left) return 1000;
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left->count(), 1, 1000));
}

// One easy handle in a multi handle of its own, so that the transfer waits in curl_multi_poll, which
// the watch's limits bound and the call's stop wakes at once.
class Session {
 public:
  Session() : curl_(curl_easy_init()), multi_(curl_multi_init()) {}
  ~Session() {
    if (added_) curl_multi_remove_handle(multi_, curl_);
    if (curl_) curl_easy_cleanup(curl_);
    if (multi_) curl_multi_cleanup(multi_);
    curl_slist_free_all(headers_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool ready() const { return curl_ && multi_; }
  CURL* curl() const { return curl_; }
  void add_header(const std::string& header) { headers_ = curl_slist_append(headers_, header.c_str()); }
  curl_slist* headers() const { return headers_; }

  // Runs the transfer until libcurl has finished it (its result), a limit has passed or the stop is
  // asked (a failure text).
  Result<CURLcode> run(const std::string& url, const TransferWatch& watch, const std::stop_token& stop) {
    if (curl_multi_add_handle(multi_, curl_) != CURLM_OK) return Err("the HTTP client could not start");
    added_ = true;
    const std::stop_callback wake(stop, [this] { curl_multi_wakeup(multi_); });
    for (;;) {
      // The watch is asked before libcurl goes on, so that a limit that has passed is told in its
      // own words even when libcurl would fail the transfer in the same moment.
      if (stop.stop_requested()) return Err(std::string(kClosingText));
      if (const auto late = watch.overdue(TransferWatch::Clock::now()))
        return Err(fmt::format("could not fetch {}: {}", url, *late));
      int running = 0;
      const CURLMcode performed = curl_multi_perform(multi_, &running);
      if (performed != CURLM_OK)
        return Err(fmt::format("could not fetch {}: {}", url, curl_multi_strerror(performed)));
      int queued = 0;
      while (const CURLMsg* message = curl_multi_info_read(multi_, &queued))
        if (message->msg == CURLMSG_DONE) return message->data.result;
      const CURLMcode polled = curl_multi_poll(multi_, nullptr, 0, wait_ms(watch), nullptr);
      if (polled != CURLM_OK)
        return Err(fmt::format("could not fetch {}: {}", url, curl_multi_strerror(polled)));
    }
  }

 private:
  CURL* curl_;
  CURLM* multi_;
  curl_slist* headers_ = nullptr;
  bool added_ = false;
};

class CurlClient final : public HttpClient {
 public:
  explicit CurlClient(HttpOptions options) : options_(options) {
    // Once per process, before any other thread uses libcurl.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
  }

  Result<ResponseHead> get(const std::string& url, std::string_view accept, const RequestLimits& limits,
                           const CallStart& call, const OnHead& on_head, const OnPiece& on_piece) override {
    if (!allowed_address(url, options_)) return Err(fmt::format("`{}` is not an https address", url));
    Session session;
    if (!session.ready()) return Err("the HTTP client could not start");
    CURL* curl = session.curl();
    TransferWatch watch(limits, call.asked);
    Transfer transfer{&on_head, &on_piece, curl, &watch};
    const char* protocols = options_.allow_plain_http ? "http,https" : "https";
    session.add_header(fmt::format("Accept: {}", accept));
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, session.headers());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "keltrin-updater");
    // The limits are the watch's alone (libcurl's own timers would end the transfer a hair earlier
    // with words of their own); libcurl's connect timeout, 300 s unless set, is set a second past
    // the nearer limit, so that the watch always ends a connection that cannot be made first.
    if (const auto left = watch.time_left(TransferWatch::Clock::now()))
      curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(left->count() + 1000));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    KELTRIN_TRY_ASSIGN(const CURLcode code, session.run(url, watch, call.stop));
    if (!transfer.failure.empty()) return Err(std::move(transfer.failure));
    if (code != CURLE_OK)
      return Err(fmt::format("could not fetch {}: {}", url, error[0] ? error : curl_easy_strerror(code)));
    KELTRIN_TRY(send_head(transfer));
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
