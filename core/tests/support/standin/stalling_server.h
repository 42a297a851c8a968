// An HTTP/1.1 server on 127.0.0.1 (an ephemeral port) that answers some paths at once and holds
// others, as a slow or broken update server does: it trickles their body a byte every half second,
// or sends nothing at all, until the client gives up or the test releases them. Every connection
// has a thread of its own, so any number of requests can be held at once (Linux builds only).
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace keltrin::test {

enum class Hold {
  kTrickle,  // the head with a length, then one byte of the body every half second
  kSilent,   // nothing at all, not even a status line
};

class StallingServer {
 public:
  StallingServer();
  ~StallingServer();
  StallingServer(const StallingServer&) = delete;
  StallingServer& operator=(const StallingServer&) = delete;

  // Answers `path` with 200 and `body` at once (replacing a hold).
  void answer(const std::string& path, std::string body);
  // Holds every later request for `path` (replacing an answer).
  void hold(const std::string& path, Hold how);
  std::string url(const std::string& path) const;

  // Waits until at least `count` requests are being held at the same time; false when that did not
  // come within `limit`.
  bool wait_held(std::size_t count, std::chrono::milliseconds limit);
  // How many requests have ended while held: the client gave up on them.
  std::size_t given_up() const;
  // Ends every held request by closing its connection; later requests are closed unanswered.
  void release();

 private:
  struct Route {
    bool held = false;
    Hold how = Hold::kTrickle;
    std::string body;
  };
  void accept_loop();
  void serve(int client);
  // Keeps the request held until the client closes or the server is released; true when the
  // client closed it.
  bool keep_held(int client, Hold how);

  int listener_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Route> routes_;
  std::size_t held_ = 0;
  std::size_t given_up_ = 0;
  bool released_ = false;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace keltrin::test
