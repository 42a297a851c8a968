// Runs a program to its end with its standard input taken from a text and its output collected, for
// the tests that drive the real front-end binaries. Files stand between the two processes rather
// than pipes, so neither side can block the other and the same code serves Linux and Wine.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace keltrin::testing {

struct ProcessResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// `env` entries are set for the child in addition to the test's own environment; an empty value
// removes the variable.
ProcessResult run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                          const std::string& input,
                          const std::vector<std::pair<std::string, std::string>>& env = {});

}  // namespace keltrin::testing

#ifndef _WIN32
#include <sys/types.h>
#include <chrono>
#include <optional>

namespace keltrin::testing {

// A program running with pipes to it, for conversations where the next line depends on what came
// back (Linux builds only).
class Session {
 public:
  Session(const std::filesystem::path& program, const std::vector<std::string>& args);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void send(const std::string& line);
  // The next output line, or none when nothing came within `limit`.
  std::optional<std::string> next_line(std::chrono::milliseconds limit);
  // The first line within `limit` that contains `text`, skipping others.
  std::optional<std::string> wait_for(const std::string& text, std::chrono::milliseconds limit);
  // Closes the program's input and gives every line it writes from then until its output ends,
  // with those written before and not read yet; none when the output did not end within `limit`.
  std::optional<std::vector<std::string>> close_and_read(std::chrono::milliseconds limit);
  // Closes the program's input and waits for its exit code.
  int finish();

 private:
  enum class Chunk { kRead, kEnded, kFailed };
  // Reads what the program has written into `buffer_`, waiting for it until `deadline`: kEnded when
  // its output has ended, kFailed when nothing came in time or the read failed.
  Chunk read_chunk(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

}  // namespace keltrin::testing
#endif
