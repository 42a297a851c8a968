// The build's HTTP client (libcurl on Linux, WinHTTP in the windows build, run under Wine) against a
// server that takes the connection and never answers: a socket that listens on 127.0.0.1 and never
// accepts, whose connections the system completes all the same. Both clients end such a request at
// its bound, counted from the moment its call was asked, in the watch's words.
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "shell/updater/http_client.h"

namespace keltrin::shell::updater {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A listening socket on 127.0.0.1 and an ephemeral port that never accepts.
class SilentListener {
 public:
  SilentListener() {
#ifdef _WIN32
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
#endif
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(socket_, 16);
    socklen_t length = sizeof(address);
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() {
#ifdef _WIN32
    closesocket(socket_);
    WSACleanup();
#else
    ::close(socket_);
#endif
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const {
    return port_;
  }

 private:
#ifdef _WIN32
  SOCKET socket_ = INVALID_SOCKET;
#else
  int socket_ = -1;
#endif
  int port_ = 0;
};

Result<ResponseHead> fetch(const std::string& url, const RequestLimits& limits, const CallStart& call) {
  const auto client = make_http_client({.allow_plain_http = true});
  return client->get(
      url, "application/json", limits, call, [](const ResponseHead&) { return Result<void>{}; },
      [](std::string_view) { return Result<void>{}; });
}

TEST(HttpClient, ASilentServerEndsTheRequestAtItsBoundFromTheAskInTheWatchsWords) {
  SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  const std::string url = silent.url("/api/update");
  const struct {
    const char* what;
    RequestLimits limits;
    std::chrono::milliseconds asked_ago;
    std::chrono::milliseconds at_least;
    std::string error;
  } cases[] = {
      {"the whole request", {1500ms, std::nullopt}, 0ms, 1500ms, "no complete answer within 1500 ms"},
      {"the stall bound",
       {std::nullopt, 1000ms},
       0ms,
       1000ms,
       "the transfer stalled: less than 1024 bytes arrived in 1 s"},
      {"a call asked 59 s before", {60s, std::nullopt}, 59s, 1s, "no complete answer within 60 s"},
      {"a call past its bound", {60s, std::nullopt}, 60s, 0ms, "no complete answer within 60 s"},
  };
  for (const auto& c : cases) {
    const auto began = Clock::now();
    const auto fetched = fetch(url, c.limits, {began - c.asked_ago, {}});
    EXPECT_GE(Clock::now() - began, c.at_least) << c.what;
    ASSERT_FALSE(fetched) << c.what;
    EXPECT_EQ(fetched.error(), "could not fetch " + url + ": " + c.error) << c.what;
  }
}

TEST(HttpClient, AStoppedCallEndsBeforeItConnects) {
  SilentListener silent;
  std::stop_source stop;
  stop.request_stop();
  const auto fetched =
      fetch(silent.url("/api/update"), {10min, std::nullopt}, {Clock::now(), stop.get_token()});
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error(), "the program is closing");
}

}  // namespace
}  // namespace keltrin::shell::updater
