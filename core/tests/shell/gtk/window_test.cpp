// The real window under a virtual X server of the test's own: the program's window, its page and
// bridge, seen from outside through xdotool and a screenshot. Each test starts its own Xvfb on a
// display number the server picks itself, and keeps the program's data in a temporary folder.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts `argv` in a process group of its own (so that the web view's helper processes go with it),
// with `env` added and its output in `log`. `keep_fd` stays open in the child.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
            const fs::path& log, int keep_fd = -1) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(out, 1);
  dup2(out, 2);
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keep_fd) close(fd);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Polls `probe` every 100 ms until it gives a value or `limit` has passed.
template <class Probe>
auto poll_for(Probe probe, std::chrono::seconds limit) -> decltype(probe()) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (auto value = probe()) return value;
    if (std::chrono::steady_clock::now() > deadline) return {};
    std::this_thread::sleep_for(100ms);
  }
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/keltrin-desktop-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    home_ = dir;
    for (const char* sub : {"data", "cache", "config", "runtime"}) fs::create_directories(home_ / sub);
    chmod((home_ / "runtime").c_str(), 0700);

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    xvfb_ = spawn(
        {"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
        {}, home_ / "xvfb.log", ready[1]);
    close(ready[1]);
    // Xvfb writes its display number once it accepts clients, and the line feed after it in a
    // write of its own: the pipe stays open until the line is whole, or Xvfb's second write fails
    // and it ends itself.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (number.find('\n') == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd wait{ready[0], POLLIN, 0};
      ASSERT_TRUE(left.count() > 0 && poll(&wait, 1, static_cast<int>(left.count())) == 1)
          << "Xvfb did not start: " << read_all(home_ / "xvfb.log");
      char chunk[16];
      const auto got = read(ready[0], chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      number.append(chunk, static_cast<std::size_t>(got));
    }
    close(ready[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb ended before it named its display: "
                                 << read_all(home_ / "xvfb.log");
    display_ = ":" + std::to_string(std::atoi(number.c_str()));
  }

  void TearDown() override {
    stop(program_);
    stop(xvfb_);
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  void start(const fs::path& program) {
    // The desktop's handler of addresses, as the program finds it on its search path: this one
    // records each address it is given.
    fs::create_directories(home_ / "bin");
    const fs::path opener = home_ / "bin" / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (home_ / "opened.txt").string()
                          << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    program_ = spawn({program.string()},
                     {{"PATH", (home_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")},
                      {"DISPLAY", display_},
                      {"GDK_BACKEND", "x11"},
                      {"HOME", (home_ / "home").string()},
                      {"XDG_DATA_HOME", (home_ / "data").string()},
                      {"XDG_CACHE_HOME", (home_ / "cache").string()},
                      {"XDG_CONFIG_HOME", (home_ / "config").string()},
                      {"XDG_RUNTIME_DIR", (home_ / "runtime").string()},
                      {"KELTRIN_LOG", "keltrin_lib=debug"},
                      {"NO_COLOR", "1"}},
                     log_path());
  }

  fs::path log_path() const { return home_ / "program.log"; }

  // Runs an X tool against our display and returns its standard output.
  std::string x_tool(const std::string& command) const {
    const std::string line = "DISPLAY=" + display_ + " " + command + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(line.c_str(), "r")) {
      char buffer[512];
      while (const auto n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
      pclose(pipe);
    }
    return out;
  }

  // The first window whose name matches the regular expression, once one exists.
  std::optional<std::string> find_window(const std::string& name_pattern) const {
    return poll_for(
        [&]() -> std::optional<std::string> {
          // Only windows of the program this test started (a restart keeps its process id).
          std::istringstream ids(x_tool("xdotool search --all --pid " + std::to_string(program_) +
                                        " --name '" + name_pattern + "'"));
          std::string id;
          if (ids >> id) return id;
          return std::nullopt;
        },
        30s);
  }

  // The program's output, with the display it ran on and the X server's own output.
  std::string log_text() const {
    return read_all(log_path()) + "\n-- display " + display_ + ", Xvfb:\n" + read_all(home_ / "xvfb.log");
  }

  fs::path home_;
  std::string display_;
  pid_t xvfb_ = -1;
  pid_t program_ = -1;
};

TEST_F(WindowTest, KeltrinOpensItsTitledWindowAndItsPagePingsTheCore) {
  start(KELTRIN_PATH);
  const auto window = find_window("^Keltrin 0\\.0\\.20$");
  ASSERT_TRUE(window) << "no window titled \"Keltrin 0.0.20\"; program output:\n" << log_text();
  EXPECT_NE(x_tool("xdotool getwindowgeometry " + *window).find("Geometry: 1024x768"), std::string::npos)
      << x_tool("xdotool getwindowgeometry " + *window);

  const auto pinged = poll_for(
      [&]() -> std::optional<bool> {
        if (read_all(log_path()).find("ping command invoked") == std::string::npos) return std::nullopt;
        return true;
      },
      30s);
  EXPECT_TRUE(pinged) << log_text();
  // The library and the web view's storage sit in the data folder the test gave the program.
  EXPECT_TRUE(fs::exists(home_ / "data" / "com.harvik.keltrin" / "keltrin.db"));
  EXPECT_TRUE(fs::is_directory(home_ / "data" / "com.harvik.keltrin" / "webview"));

  // The page is painted with its own style sheet (admitted by the policy) once its background shows.
  const auto painted = poll_for(
      [&]() -> std::optional<bool> {
        if (x_tool("import -window " + *window + " -crop 1x1+100+100 txt:-").find("srgb(16,21,34)") ==
            std::string::npos)
          return std::nullopt;
        return true;
      },
      30s);
  EXPECT_TRUE(painted) << "the page's background never showed";

  const fs::path shot = fs::path(KELTRIN_SCREENSHOT_DIR) / "keltrin-window.png";
  fs::remove(shot);
  x_tool("import -window root '" + shot.string() + "'");
  ASSERT_TRUE(fs::exists(shot));
  EXPECT_GT(fs::file_size(shot), 0u);
}

// The probe program runs the placeholder page's own ping script under the real bridge, with a probe
// script beside it that restarts the program once through restart_app and then reports into the
// window title what the page got back, and what a frame of another origin inside the page got when
// it called the web view's message handler.
TEST_F(WindowTest, PageGetsThePingReplyTheRefusalsAndCoreEventsAfterARestart) {
  start(KELTRIN_PROBE_PATH);
  const auto window = find_window("^probe");
  ASSERT_TRUE(window) << "the probe page never reported; program output:\n" << log_text();
  std::string title = x_tool("xdotool getwindowname " + *window);
  while (!title.empty() && title.back() == '\n') title.pop_back();

  const std::string expected_start =
      "probe | reply=\"pong\""
      " | execute=refused:plugin:shell|execute is not allowed"
      " | set_size=refused:plugin:window|set_size is not allowed"
      " | Ping=refused:Command Ping not found"
      " | frame=refused:the call did not come from the application's page bridge"
      " | event=probe-event=";
  ASSERT_EQ(title.substr(0, expected_start.size()), expected_start) << title;
  const std::string expected_end = " | inline=blocked";
  ASSERT_GT(title.size(), expected_start.size() + expected_end.size()) << title;
  EXPECT_EQ(title.substr(title.size() - expected_end.size()), expected_end) << title;
  const auto count =
      title.substr(expected_start.size(), title.size() - expected_start.size() - expected_end.size());
  EXPECT_FALSE(count.empty());
  EXPECT_EQ(count.find_first_not_of("0123456789"), std::string::npos) << title;

  // The probe restarted the program once before reporting: the new instance ran the start-up hook
  // again, in the same process.
  const auto log = read_all(log_path());
  std::size_t starts = 0;
  for (auto at = log.find("[setup] Opening database..."); at != std::string::npos;
       at = log.find("[setup] Opening database...", at + 1))
    ++starts;
  EXPECT_EQ(starts, 2u) << log;

  // The page clicked a web link and a file link that open in new windows: only the web address
  // reached the desktop's handler.
  const auto opened = poll_for(
      [&]() -> std::optional<std::string> {
        auto text = read_all(home_ / "opened.txt");
        if (text.empty()) return std::nullopt;
        return text;
      },
      30s);
  EXPECT_EQ(opened, "https://example.org/guide?from=probe\n");
}

}  // namespace
