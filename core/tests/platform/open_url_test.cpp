// The Linux builds hand an address to the desktop's handler as one argument, with no shell that
// could read anything in it.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/open_url.h"
#include "support/temp_dir.h"

namespace keltrin::platform {
namespace {

TEST(OpenUrl, TheAddressReachesTheHandlerAsOneUnreadArgument) {
  const testing::TempDir temp;
  const auto& dir = temp.path();
  const auto handler = dir / "handler";
  // The handler writes its argument count and its first argument, one per line, to its own path
  // plus ".out".
  std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$0.out\"\n";
  // Owner read, write and execute, so the script can be started directly.
  std::filesystem::permissions(handler, std::filesystem::perms::owner_all);

  // Spaces, a semicolon, quotes, $0, $(...) and backticks: a shell would split this text or run
  // parts of it.
  const std::string url = "https://example.com/a b;touch \"$0.pwned\" $(touch x) `id` 'q'";
  const auto pid = standin::spawn_url_handler(handler.string(), url);
  ASSERT_TRUE(pid) << pid.error();
  int status = 0;
  ASSERT_EQ(waitpid(static_cast<pid_t>(*pid), &status, 0), *pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::ifstream out(dir / "handler.out");
  const std::string seen((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  // A count of 1 and the address unchanged show it arrived as a single argument that nothing
  // parsed.
  EXPECT_EQ(seen, "1\n" + url + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "handler.pwned"));

  // A handler that does not exist is reported as an error from the spawn itself.
  const auto missing = standin::spawn_url_handler((dir / "no-such-handler").string(), url);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("could not start ")) << missing.error();
}

}  // namespace
}  // namespace keltrin::platform
#endif
