/*
 * Serves HTTP/1.1 on an ephemeral loopback port from one background thread that accepts and
 * answers one connection at a time. The constructor binds, listens and starts `serve`, and `serve`
 * stops after `max_requests` connections or when a byte arrives on the stop pipe. `answer` records
 * each path and reads the route table under the mutex, so the test thread may call `route` and
 * `paths` while serving. The destructor writes the stop byte before joining so the blocking poll
 * wakes.
 */
#include "shell/updater/standin/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include <fmt/format.h>

#include "support/standin/http_request.h"

namespace keltrin::test {
namespace {

// Each client gets this many milliseconds to send its request before it is dropped, so a silent
// client cannot hold the only serving thread.
constexpr int kClientTimeoutMs = 5000;

int bound_socket(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, and getsockname then reads back the one it chose.
  address.sin_port = 0;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) std::abort();
  socklen_t length = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

void send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL keeps a client that has hung up from raising SIGPIPE in the test process; a
    // failed or zero-length send abandons the rest.
    const auto sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
}

}  // namespace

int closed_port() {
  int port = 0;
  // The socket is bound but never listened on and is closed at once, so connecting to the returned
  // port is refused.
  close(bound_socket(port));
  return port;
}

TestServer::TestServer(int max_requests) {
  listener_ = bound_socket(port_);
  if (listen(listener_, 8) != 0 || pipe(stop_pipe_) != 0) std::abort();
  thread_ = std::thread([this, max_requests] { serve(max_requests); });
}

TestServer::~TestServer() {
  (void)!write(stop_pipe_[1], "x", 1);
  thread_.join();
  close(listener_);
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
}

void TestServer::route(const std::string& path, Route route) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(route);
}

std::string TestServer::url(const std::string& path) const {
  return fmt::format("http://127.0.0.1:{}{}", port_, path);
}

std::vector<std::string> TestServer::paths() const {
  std::lock_guard lock(mutex_);
  return paths_;
}

void TestServer::serve(int max_requests) {
  for (int served = 0; served < max_requests; ++served) {
    pollfd fds[] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    // Waits with no timeout. A pending stop byte ends the loop even when a connection is also
    // waiting.
    if (poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN)) return;
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    answer(client);
    close(client);
  }
}

void TestServer::answer(int client) {
  const auto path = read_request_path(client, kClientTimeoutMs);
  if (!path) return;
  Route route{404, "not found"};
  {
    std::lock_guard lock(mutex_);
    paths_.push_back(*path);
    if (const auto it = routes_.find(*path); it != routes_.end()) route = it->second;
  }
  std::string head = fmt::format("HTTP/1.1 {} Test\r\nConnection: close\r\n", route.status);
  if (route.status == 204) {
    send_all(client, head + "\r\n");
  } else if (!route.chunked) {
    send_all(client, head + fmt::format("Content-Length: {}\r\n\r\n", route.body.size()) + route.body);
  } else {
    send_all(client, head + "Transfer-Encoding: chunked\r\n\r\n");
    // The body goes in pieces of at most 300 bytes, each preceded by its size in hex. A 1000-byte
    // body goes as 12c, 12c, 12c and 64, then the terminating 0 chunk.
    for (std::size_t at = 0; at < route.body.size(); at += 300) {
      const auto piece = route.body.substr(at, 300);
      send_all(client, fmt::format("{:x}\r\n{}\r\n", piece.size(), piece));
    }
    send_all(client, "0\r\n\r\n");
  }
}

}  // namespace keltrin::test
