// The HTTP client of the windows build, on WinHTTP.
#include <windows.h>
#include <winhttp.h>

#include <fmt/format.h>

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

class WinHttpClient final : public HttpClient {
 public:
  explicit WinHttpClient(HttpOptions options) : options_(options) {}

  Result<ResponseHead> get(const std::string& url, std::string_view accept, const OnHead& on_head,
                           const OnPiece& on_piece) override {
    if (!allowed_address(url, options_)) return Err(fmt::format("`{}` is not an https address", url));
    const std::wstring wide_url = platform::win32::to_utf16(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts)) return Err(failure("reading the address", url));
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

    Handle session(WinHttpOpen(L"keltrin-updater", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return Err(failure("opening a session", url));
    const int connect_ms = static_cast<int>(options_.connect_timeout.count() * 1000);
    const int stall_ms = static_cast<int>(options_.stall_timeout.count() * 1000);
    WinHttpSetTimeouts(session.value, connect_ms, connect_ms, stall_ms, stall_ms);
    // Never from https down to http, whatever the server's redirect says.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    WinHttpSetOption(session.value, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));
    Handle connection(WinHttpConnect(session.value, host.c_str(), parts.nPort, 0));
    if (!connection) return Err(failure("connecting", url));
    Handle request(WinHttpOpenRequest(connection.value, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return Err(failure("opening the request", url));
    const std::wstring headers = L"Accept: " + platform::win32::to_utf16(accept) + L"\r\n";
    if (!WinHttpSendRequest(request.value, headers.c_str(), static_cast<DWORD>(headers.size()),
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
      return Err(failure("sending the request", url));
    if (!WinHttpReceiveResponse(request.value, nullptr)) return Err(failure("receiving the response", url));

    ResponseHead head;
    DWORD status = 0, size = sizeof(status);
    if (!WinHttpQueryHeaders(request.value, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
      return Err(failure("reading the status", url));
    head.status = static_cast<int>(status);
    wchar_t length_text[32] = {};
    DWORD length_size = sizeof(length_text);
    if (WinHttpQueryHeaders(request.value, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                            length_text, &length_size, WINHTTP_NO_HEADER_INDEX)) {
      wchar_t* end = nullptr;
      const unsigned long long length = wcstoull(length_text, &end, 10);
      if (end != length_text && *end == L'\0') head.content_length = length;
    }
    KELTRIN_TRY(on_head(head));

    std::vector<char> buffer(64 * 1024);
    for (;;) {
      DWORD read = 0;
      if (!WinHttpReadData(request.value, buffer.data(), static_cast<DWORD>(buffer.size()), &read))
        return Err(failure("reading the body", url));
      if (read == 0) break;
      KELTRIN_TRY(on_piece(std::string_view(buffer.data(), read)));
    }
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
