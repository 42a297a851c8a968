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
