// Linux: the desktop's default handler through xdg-open, started directly (argv, no shell).
#include "platform/open_url.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "util/thread.h"

extern char** environ;

namespace keltrin::platform {

Result<long> standin::spawn_url_handler(const std::string& program, std::string_view url) {
  std::string address(url);
  char* argv[] = {const_cast<char*>(program.c_str()), address.data(), nullptr};
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (failed != 0) return Err(fmt::format("could not start {}: {}", program, std::strerror(failed)));
  return static_cast<long>(pid);
}

Result<void> open_url(std::string_view url) {
  KELTRIN_TRY_ASSIGN(const long pid, standin::spawn_url_handler("xdg-open", url));
  // xdg-open may wait for the browser it starts; reaping it elsewhere keeps the caller free and
  // leaves no zombie behind.
  try {
    std::thread([child = static_cast<pid_t>(pid)] {
      int status = 0;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error& error) {
    util::exit_for_failed_spawn(error);
  }
  return {};
}

}  // namespace keltrin::platform
