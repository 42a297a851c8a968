/*
 * Serves loopback HTTP requests: an acceptor thread polls the listener and a stop pipe and starts
 * a thread per connection, which reads the path and picks its route under the mutex. Held requests
 * wait in keep_held on the condition variable that release(), wait_held and the counters share.
 */
#include "support/standin/stalling_server.h"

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

using namespace std::chrono_literals;

constexpr auto kTrickleInterval = 500ms;

// MSG_NOSIGNAL makes a write to a closed peer fail instead of raising SIGPIPE; the loop covers
// partial sends.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const auto sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Whether the client has closed its end (or reset it): a read that finds the end of the stream.
bool client_closed(int fd) {
  // Zero timeout: nothing readable means the client is still open; a read returning 0 or an error
  // means it closed.
  pollfd ready{fd, POLLIN, 0};
  if (poll(&ready, 1, 0) <= 0) return false;
  char byte;
  return recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

}  // namespace

StallingServer::StallingServer() {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back.
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      listen(listener_, 64) != 0 || pipe(stop_pipe_) != 0)
    std::abort();
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

StallingServer::~StallingServer() {
  // Release first so held connections leave their wait; connections_ is walked only after the
  // acceptor, the one thread that appends to it, is joined.
  release();
  (void)!write(stop_pipe_[1], "x", 1);
  acceptor_.join();
  for (auto& connection : connections_) connection.join();
  close(listener_);
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
}

void StallingServer::answer(const std::string& path, std::string body) {
  std::lock_guard lock(mutex_);
  routes_[path] = Route{false, Hold::kTrickle, std::move(body)};
}

void StallingServer::hold(const std::string& path, Hold how) {
  std::lock_guard lock(mutex_);
  routes_[path] = Route{true, how, {}};
}

std::string StallingServer::url(const std::string& path) const {
  return fmt::format("http://127.0.0.1:{}{}", port_, path);
}

bool StallingServer::wait_held(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return held_ >= count; });
}

std::size_t StallingServer::given_up() const {
  std::lock_guard lock(mutex_);
  return given_up_;
}

void StallingServer::release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

void StallingServer::accept_loop() {
  for (;;) {
    pollfd fds[] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN)) return;
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, client] {
      serve(client);
      close(client);
    });
  }
}

void StallingServer::serve(int client) {
  const auto path = read_request_path(client);
  if (!path) return;
  Route route{false, Hold::kTrickle, "not found"};
  {
    std::lock_guard lock(mutex_);
    // After release, requests get no reply and the wrapper in accept_loop closes the connection.
    if (released_) return;
    if (const auto it = routes_.find(*path); it != routes_.end()) route = it->second;
  }
  if (!route.held) {
    // An unknown path and an answer whose body is "not found" both give 404.
    const int status = route.body == "not found" ? 404 : 200;
    send_all(client, fmt::format("HTTP/1.1 {} Test\r\nConnection: close\r\nContent-Length: {}\r\n\r\n{}",
                                 status, route.body.size(), route.body));
    return;
  }
  const bool closed = keep_held(client, route.how);
  std::lock_guard lock(mutex_);
  if (closed) ++given_up_;
  changed_.notify_all();
}

// A head that cannot be sent returns true without ever counting the request in held_.
bool StallingServer::keep_held(int client, Hold how) {
  // A length the trickle never reaches: the body is never complete.
  if (how == Hold::kTrickle &&
      !send_all(client, "HTTP/1.1 200 Test\r\nConnection: close\r\nContent-Length: 100000\r\n\r\n"))
    return true;
  std::unique_lock lock(mutex_);
  ++held_;
  changed_.notify_all();
  bool closed = false;
  while (!released_) {
    // True once released_ is set; on timeout the mutex is dropped for the socket work so other
    // connections and the test are not blocked.
    if (changed_.wait_for(lock, kTrickleInterval, [this] { return released_; })) break;
    lock.unlock();
    // Silent holds only watch for closing; trickled ones also send one byte, and a failed send
    // counts as closed.
    closed = client_closed(client) || (how == Hold::kTrickle && !send_all(client, "x"));
    lock.lock();
    if (closed) break;
  }
  --held_;
  return closed;
}

}  // namespace keltrin::test
