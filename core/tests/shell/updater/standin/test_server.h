// A tiny HTTP/1.1 server on 127.0.0.1 for the updater's tests (Linux builds): one thread, one
// connection at a time, each answered from a route table and closed. It stops when destroyed, and
// after `max_requests` connections; a client that sends nothing is dropped after a few seconds.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace keltrin::test {

struct Route {
  int status = 200;
  std::string body;
  bool chunked = false;  // send the body without a length, in chunks
};

class TestServer {
 public:
  explicit TestServer(int max_requests = 32);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  void route(const std::string& path, Route route);
  std::string url(const std::string& path) const;
  // The request paths received, in order.
  std::vector<std::string> paths() const;

 private:
  void serve(int max_requests);
  void answer(int client);

  int listener_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<std::string> paths_;
  std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on (bound, then released).
int closed_port();

}  // namespace keltrin::test
