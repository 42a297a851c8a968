// The HTTP client of the windows build, on WinHTTP.
#include <windows.h>
#include <winhttp.h>

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <stop_token>
#include <vector>

#include "platform/win32/utf16.h"
#include "shell/updater/http_client.h"

namespace keltrin::shell::updater {
namespace {

// Closes a WinHTTP handle when it goes out of scope.
struct Handle {
  HINTERNET value = nullptr;
  explicit Handle(HINTERNET h) : value(h) {}
  ~Handle() {
    if (value) WinHttpCloseHandle(value);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  explicit operator bool() const { return value != nullptr; }
};

std::string failure(std::string_view step, const std::string& url) {
  return fmt::format("could not fetch {}: {} failed with error {}", url, step, GetLastError());
}

// WinHTTP's calls here block, each for as long as its own timeout allows. Before each call the
// timeouts are cut to what the request's limits leave, and after it the limits are asked again: so
// no call outlasts them, and a server that trickles a byte within each timeout still meets the
// overall and the stall bound. A stop is noticed between the calls (the update threads have
// answered the call at once already).
class Deadline {
 public:
  Deadline(const RequestLimits& limits, const CallStart& call, const std::string& url)
      : watch_(limits, call.asked), stop_(call.stop), url_(url) {}

  void received(std::uint64_t bytes) { watch_.received(bytes, TransferWatch::Clock::now()); }

  // Sets the handle's waits to the time left (WinHTTP's own defaults without limits).
  void clip(HINTERNET handle) {
    const auto now = TransferWatch::Clock::now();
    const auto left = watch_.time_left(now);
    if (!left) return;
    clipped_to_ = now + *left;
    // Zero would mean no bound at all to WinHTTP.
    const int ms = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left->count(), 1, INT_MAX));
    WinHttpSetTimeouts(handle, ms, ms, ms, ms);
    DWORD response_ms = static_cast<DWORD>(ms);
    WinHttpSetOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_ms, sizeof(response_ms));
  }

  // The failure of a call that is stopped or past its limits before its first step.
  std::optional<std::string> before() const { return after(true, {}); }

  // The failure once the call is stopped or a limit has passed, otherwise the step's own failure
  // (`ok` false) or nothing.
  std::optional<std::string> after(bool ok, std::string_view step) const {
    const DWORD error = GetLastError();
    if (stop_.stop_requested()) return std::string(kClosingText);
    auto now = TransferWatch::Clock::now();
    // A wait that timed out was cut to the nearest limit, and the system's timer may fire a little
    // before the watch's clock gets there: the limit ended it, in the watch's words.
    if (!ok && error == ERROR_WINHTTP_TIMEOUT && clipped_to_) now = std::max(now, *clipped_to_);
    if (const auto late = watch_.overdue(now)) return fmt::format("could not fetch {}: {}", url_, *late);
    if (ok) return std::nullopt;
    return fmt::format("could not fetch {}: {} failed with error {}", url_, step, error);
  }

 private:
  TransferWatch watch_;
  std::stop_token stop_;
  const std::string& url_;
  std::optional<TransferWatch::Clock::time_point> clipped_to_;
};

// What a request needs of its address.
struct Address {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // with the query
};

Result<Address> read_address(const std::string& url) {
  const std::wstring wide_url = platform::win32::to_utf16(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts)) return Err(failure("reading the address", url));
  Address address;
  address.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  address.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  address.port = parts.nPort;
  address.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  address.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  return address;
}

// The three handles of one request, each closed before the one it was made from.
struct Session {
  Handle session{nullptr};
  Handle connection{nullptr};
  Handle request{nullptr};
};

// Opens the session, the connection to the host and the GET request, each with its waits cut to
// what the limits leave.
Result<void> open_session(Session& opened, const Address& address, const std::string& url,
                          Deadline& deadline) {
  opened.session.value = WinHttpOpen(L"keltrin-updater", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!opened.session) return Err(failure("opening a session", url));
  deadline.clip(opened.session.value);
  // Never from https down to http, whatever the server's redirect says.
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  WinHttpSetOption(opened.session.value, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));
  opened.connection.value = WinHttpConnect(opened.session.value, address.host.c_str(), address.port, 0);
  if (!opened.connection) return Err(failure("connecting", url));
  opened.request.value =
      WinHttpOpenRequest(opened.connection.value, L"GET", address.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                         WINHTTP_DEFAULT_ACCEPT_TYPES, address.secure ? WINHTTP_FLAG_SECURE : 0);
  if (!opened.request) return Err(failure("opening the request", url));
  return {};
}

// Sends the request and reads the response's status and announced length.
Result<ResponseHead> read_head(HINTERNET request, std::string_view accept, const std::string& url,
                               Deadline& deadline) {
  const std::wstring headers = L"Accept: " + platform::win32::to_utf16(accept) + L"\r\n";
  deadline.clip(request);
  const bool sent = WinHttpSendRequest(request, headers.c_str(), static_cast<DWORD>(headers.size()),
                                       WINHTTP_NO_REQUEST_DATA, 0, 0, 0);
  if (auto failed = deadline.after(sent, "sending the request")) return Err(std::move(*failed));
  deadline.clip(request);
  const bool answered = WinHttpReceiveResponse(request, nullptr);
  if (auto failed = deadline.after(answered, "receiving the response")) return Err(std::move(*failed));

  ResponseHead head;
  DWORD status = 0, size = sizeof(status);
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return Err(failure("reading the status", url));
  head.status = static_cast<int>(status);
  wchar_t length_text[32] = {};
  DWORD length_size = sizeof(length_text);
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length_text,
                          &length_size, WINHTTP_NO_HEADER_INDEX)) {
    wchar_t* end = nullptr;
    const unsigned long long length = wcstoull(length_text, &end, 10);
    if (end != length_text && *end == L'\0') head.content_length = length;
  }
  return head;
}

// Hands the body to `on_piece` as it arrives, until it has ended.
Result<void> read_body(HINTERNET request, const std::string& url, Deadline& deadline,
                       const HttpClient::OnPiece& on_piece) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    // Waits until some of the body is there (or it has ended), then reads only that much, so that
    // each wait is one clipped call.
    DWORD available = 0;
    deadline.clip(request);
    const bool waited = WinHttpQueryDataAvailable(request, &available);
    if (auto failed = deadline.after(waited, "reading the body")) return Err(std::move(*failed));
    if (available == 0) return {};
    DWORD read = 0;
    const DWORD wanted = std::min<DWORD>(available, static_cast<DWORD>(buffer.size()));
    if (!WinHttpReadData(request, buffer.data(), wanted, &read)) return Err(failure("reading the body", url));
    if (read == 0) return {};
    deadline.received(read);
    KELTRIN_TRY(on_piece(std::string_view(buffer.data(), read)));
  }
}

class WinHttpClient final : public HttpClient {
 public:
  explicit WinHttpClient(HttpOptions options) : options_(options) {}

  Result<ResponseHead> get(const std::string& url, std::string_view accept, const RequestLimits& limits,
                           const CallStart& call, const OnHead& on_head, const OnPiece& on_piece) override {
    if (!allowed_address(url, options_)) return Err(fmt::format("`{}` is not an https address", url));
    Deadline deadline(limits, call, url);
    if (auto failed = deadline.before()) return Err(std::move(*failed));
    KELTRIN_TRY_ASSIGN(const Address address, read_address(url));
    Session session;
    KELTRIN_TRY(open_session(session, address, url, deadline));
    KELTRIN_TRY_ASSIGN(const ResponseHead head, read_head(session.request.value, accept, url, deadline));
    KELTRIN_TRY(on_head(head));
    KELTRIN_TRY(read_body(session.request.value, url, deadline, on_piece));
    return head;
  }

 private:
  HttpOptions options_;
};

}  // namespace

std::shared_ptr<HttpClient> make_http_client(HttpOptions options) {
  return std::make_shared<WinHttpClient>(options);
}

}  // namespace keltrin::shell::updater
