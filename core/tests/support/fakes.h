// Test doubles for the updater's seams: an HTTP client that answers from a script, and a launcher
// that records what it was asked to start along with the file's bytes at that moment.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_launch.h"
#include "shell/updater/http_client.h"

namespace keltrin::test {

struct ScriptedResponse {
  int status = 200;
  std::vector<std::string> pieces;  // the body, in the pieces it arrives in
  bool announce_length = true;
  std::optional<std::string> transport_error;  // instead of any response
};

class ScriptedHttp final : public shell::updater::HttpClient {
 public:
  std::map<std::string, ScriptedResponse> responses;  // by URL; any other URL fails to connect
  std::vector<std::string> requested;
  std::vector<shell::updater::RequestLimits> limits;  // of each request, in order

  Result<shell::updater::ResponseHead> get(const std::string& url, std::string_view,
                                           const shell::updater::RequestLimits& request_limits,
                                           const shell::updater::CallStart&, const OnHead& on_head,
                                           const OnPiece& on_piece) override {
    requested.push_back(url);
    limits.push_back(request_limits);
    const auto it = responses.find(url);
    if (it == responses.end()) return Err("could not fetch " + url + ": Couldn't connect to server");
    const auto& response = it->second;
    if (response.transport_error) return Err(*response.transport_error);
    shell::updater::ResponseHead head{response.status, std::nullopt};
    if (response.announce_length) {
      std::uint64_t length = 0;
      for (const auto& piece : response.pieces) length += piece.size();
      head.content_length = length;
    }
    KELTRIN_TRY(on_head(head));
    for (const auto& piece : response.pieces) KELTRIN_TRY(on_piece(piece));
    return head;
  }
};

struct Launched {
  platform::ProcessLaunch request;
  std::string file_bytes;  // what the launched file held when it was started
};

class RecordingLauncher final : public platform::ProcessLauncher {
 public:
  Result<void> launch(const platform::ProcessLaunch& request) override {
    std::ifstream in(request.program, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::lock_guard lock(mutex);
    launched.push_back({request, std::move(bytes)});
    return {};
  }
  std::mutex mutex;
  std::vector<Launched> launched;
};

}  // namespace keltrin::test
