// The windows build starts programs with CreateProcessW; a bare program name is looked up in the
// system folder alone.
#ifdef _WIN32
#include <gtest/gtest.h>

#include "platform/process_launch.h"

namespace keltrin::platform {
namespace {

TEST(ProcessLaunch, StartsSystemProgramsByNameAndReportsOnesThatCannotStart) {
  auto& launcher = system_process_launcher();
  const auto started = launcher.launch({"cmd.exe", {"/c", "exit", "0"}});
  EXPECT_TRUE(started) << started.error();
  const auto missing = launcher.launch({"keltrin-no-such-program.exe", {"an argument with spaces"}});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("could not start ")) << missing.error();
  EXPECT_NE(missing.error().find("keltrin-no-such-program.exe"), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace keltrin::platform
#endif
