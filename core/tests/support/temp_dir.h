// A directory of the test's own under the system's temporary directory, made when the object is
// and removed, with everything in it, when it goes. Its name carries two random numbers, so tests
// of several programs running side by side never share one.
//
// Thread safety: a value fixed at construction; path() may be read from any thread.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace keltrin::testing {

class TempDir {
 public:
  TempDir() {
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() /
            ("keltrin-test-" + std::to_string(seed()) + "-" + std::to_string(seed()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace keltrin::testing
