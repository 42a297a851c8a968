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

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/library_copy.h"

// Last: its macros (None, Bool, True) would change the meaning of the headers above.
#include <X11/Xlib.h>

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
  // Said in the log, so a test that finds the program gone can tell a missing file from a failure.
  dprintf(2, "cannot start %s: %s\n", args[0], std::strerror(errno));
  _exit(127);
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// How long one step of a window test may take. A loaded machine (CI may have two busy cores) needs
// far longer than an idle one to start the web view's processes, twice over in the restart test;
// every wait ends as soon as its step is done, and a program that has ended is not waited for.
constexpr auto kPatience = 180s;

// How the last program a poll saw end has ended, for the failure's message ("" while none has).
std::string ended_how;

std::string end_text(int status) {
  if (WIFEXITED(status)) return "exited with code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "ended";
}

// Polls `probe` every 100 ms until it gives a value, `limit` has passed, or `pid` has ended.
template <class Probe>
auto poll_for(Probe probe, std::chrono::seconds limit, pid_t pid) -> decltype(probe()) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (auto value = probe()) return value;
    if (std::chrono::steady_clock::now() > deadline) return {};
    int status = 0;
    if (const pid_t ended = waitpid(pid, &status, WNOHANG); ended != 0) {
      ended_how = ended < 0 ? "could not be waited for" : end_text(status);
      return {};
    }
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
    ended_how.clear();
    char dir[] = "/tmp/keltrin-desktop-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    home_ = dir;
    for (const char* sub : {"data", "cache", "config", "runtime"}) fs::create_directories(home_ / sub);
    chmod((home_ / "runtime").c_str(), 0700);

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // By default an X server resets itself whenever its last client leaves, and the tests' X tools
    // come and go all the time: a client that connects while the server resets (on a busy machine
    // the reset takes a while) is refused, so the program could end at start with no window.
    xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", "-noreset"},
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
                      // The library's lines in full, and the errors of every other target, such as
                      // the process entry's "failed to run application" when the window cannot open.
                      {"KELTRIN_LOG", "error,keltrin_lib=debug"},
                      // Nothing leaves the machine: the update check and the page's analytics
                      // script go to a closed local proxy instead of looking up their hosts.
                      {"https_proxy", "http://127.0.0.1:9"},
                      {"http_proxy", "http://127.0.0.1:9"},
                      {"no_proxy", "127.0.0.1,localhost"},
                      {"NO_COLOR", "1"},
                      // GTK, fontconfig and D-Bus keep allocations they never free; in the sanitized
                      // build the leak check at a clean exit would report them as the program's and
                      // end it with code 1, which the close-button test reads.
                      {"ASAN_OPTIONS", "detect_leaks=0"}},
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
        kPatience, program_);
  }

  // The program's output, with the display it ran on and the X server's own output.
  std::string log_text() const {
    return read_all(log_path()) + (ended_how.empty() ? "" : "\n-- the program " + ended_how) +
           "\n-- display " + display_ + ", Xvfb:\n" + read_all(home_ / "xvfb.log");
  }

  fs::path home_;
  std::string display_;
  pid_t xvfb_ = -1;
  pid_t program_ = -1;
};

TEST_F(WindowTest, KeltrinShowsItsPageWhichTitlesTheWindowAndPingsTheCore) {
  start(KELTRIN_PATH);
  // The window opens as "Keltrin 0.0.20"; the page renames it once it runs.
  const auto window = find_window("^Keltrin v?0\\.0\\.20$");
  ASSERT_TRUE(window) << "no window of the program; program output:\n" << log_text();
  EXPECT_NE(x_tool("xdotool getwindowgeometry " + *window).find("Geometry: 1024x768"), std::string::npos)
      << x_tool("xdotool getwindowgeometry " + *window);
  EXPECT_TRUE(find_window("^Keltrin v0\\.0\\.20$")) << x_tool("xdotool getwindowname " + *window);

  // The page pings the core through the real bridge when it picks its library.
  const auto pinged = poll_for(
      [&]() -> std::optional<bool> {
        if (read_all(log_path()).find("ping command invoked") == std::string::npos) return std::nullopt;
        return true;
      },
      kPatience, program_);
  EXPECT_TRUE(pinged) << log_text();
  // The library and the web view's storage sit in the data folder the test gave the program.
  EXPECT_TRUE(fs::exists(home_ / "data" / "com.harvik.keltrin" / "keltrin.db"));
  EXPECT_TRUE(fs::is_directory(home_ / "data" / "com.harvik.keltrin" / "webview"));
  // So do the web view's caches in the cache folder, its list of sites that asked for secure
  // connections among them; nothing of the web view lands in a folder named after the program's
  // file.
  const auto hsts = poll_for(
      [&]() -> std::optional<bool> {
        if (!fs::exists(home_ / "cache" / "com.harvik.keltrin" / "webview" / "hsts-storage.sqlite"))
          return std::nullopt;
        return true;
      },
      kPatience, program_);
  EXPECT_TRUE(hsts) << log_text();
  std::vector<std::string> in_data_home;
  for (const auto& entry : fs::directory_iterator(home_ / "data"))
    in_data_home.push_back(entry.path().filename().string());
  EXPECT_EQ(in_data_home, std::vector<std::string>{"com.harvik.keltrin"});
  EXPECT_FALSE(fs::exists(home_ / "cache" / "keltrin"));

  // The page is painted with its own style sheet (admitted by the policy) once the sidebar, drawn
  // by the page's script, shows its background beside the main column's, below the macro's rows,
  // and the editor's action palette has come up at the right edge: the screenshot then shows the
  // whole playground, not a frame drawn before the editor.
  const auto pixel = [&](const char* at) {
    return x_tool("import -window " + *window + " -crop 1x1+" + at + " txt:-");
  };
  const auto painted = poll_for(
      [&]() -> std::optional<bool> {
        if (pixel("100+400").find("srgb(24,24,27)") == std::string::npos ||
            pixel("600+600").find("srgb(27,27,27)") == std::string::npos ||
            pixel("995+700").find("srgb(44,43,39)") == std::string::npos)
          return std::nullopt;
        return true;
      },
      kPatience, program_);
  EXPECT_TRUE(painted) << "the page never showed: sidebar " << pixel("100+400") << ", main column "
                       << pixel("600+600") << ", palette " << pixel("995+700");

  const fs::path shot = fs::path(KELTRIN_SCREENSHOT_DIR) / "keltrin-window.png";
  fs::remove(shot);
  x_tool("import -window root '" + shot.string() + "'");
  ASSERT_TRUE(fs::exists(shot));
  EXPECT_GT(fs::file_size(shot), 0u);
}

// The page probe runs the program's real page under the served policy and the real bridge, with a
// script ahead of the page's own that counts violations, opens the details panel and reports.
TEST_F(WindowTest, RealPageRunsWithoutPolicyViolations) {
  start(KELTRIN_PAGE_PROBE_PATH);
  const auto window = find_window("^page-report");
  ASSERT_TRUE(window) << "the page probe never reported; program output:\n" << log_text();
  std::string title = x_tool("xdotool getwindowname " + *window);
  while (!title.empty() && title.back() == '\n') title.pop_back();
  EXPECT_EQ(title, "page-report | dialog=Macro Details | violations=0");
}

// The probe program runs a small page's ping script under the real bridge, with a probe
// script beside it that restarts the program once through restart_app and then reports into the
// window title what the page got back, and what a frame of another origin inside the page got when
// it tried to call the shell.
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
      kPatience, program_);
  EXPECT_EQ(opened, "https://example.org/guide?from=probe\n");
}

// The files probe's page exports a file through the page's own download (ui/src/lib/download.js: a
// hidden link to a blob with a download name) at each of two clicks, under the same name, then opens
// the file chooser, which shows the download folder, where the test picks the second file by typing
// its name.
TEST_F(WindowTest, ExportsLandInTheDownloadFolderUnderTheirNameAndTheChooserPicksOne) {
  // The desktop names a download folder that does not exist yet.
  fs::create_directories(home_ / "config");
  std::ofstream(home_ / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Saved Files\"\n";
  const fs::path folder = home_ / "home" / "Saved Files";
  start(KELTRIN_FILES_PROBE_PATH);
  const auto window = find_window("^files [|] ready$");
  ASSERT_TRUE(window) << "the files page never got ready; program output:\n" << log_text();

  const auto file_holding = [&](const fs::path& path, const std::string& bytes) {
    return poll_for(
        [&]() -> std::optional<bool> {
          if (!fs::exists(path) || read_all(path) != bytes) return std::nullopt;
          return true;
        },
        kPatience, program_);
  };
  const std::string first = "{\n  \"name\": \"Grüße ✓\",\n  \"n\": 1\n}";
  const std::string second = "{\n  \"name\": \"second\",\n  \"n\": 2\n}";
  x_tool("xdotool mousemove --window " + *window + " 300 300 click 1");
  ASSERT_TRUE(file_holding(folder / "My_Macro__1.json", first)) << log_text();
  // The second export under the same name keeps the first file and takes the next free name.
  x_tool("xdotool mousemove --window " + *window + " 300 300 click 1");
  ASSERT_TRUE(file_holding(folder / "My_Macro__1 (1).json", second)) << log_text();
  EXPECT_EQ(read_all(folder / "My_Macro__1.json"), first);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 2u);

  // The desktop's chooser, once it is shown and has the keyboard: its location field takes a path.
  const auto chooser = poll_for(
      [&]() -> std::optional<std::string> {
        std::istringstream ids(x_tool("xdotool search --all --onlyvisible --pid " + std::to_string(program_) +
                                      " --name '^Select File$'"));
        std::string id;
        if (!(ids >> id)) return std::nullopt;
        x_tool("xdotool windowfocus --sync " + id);
        if (x_tool("xdotool getwindowfocus").rfind(id + "\n", 0) != 0) return std::nullopt;
        return id;
      },
      kPatience, program_);
  ASSERT_TRUE(chooser) << "no file chooser was shown; program output:\n" << log_text();
  // The chooser opens in the download folder, where the exports are: the file's name alone, which
  // the chooser looks up in the folder it shows, picks it. A name typed while the chooser has no
  // location field yet, or before the field is realised, is lost key by key. A "/" opens the field
  // holding "/" and focuses it, and into a focused field Control+A and the name replace whatever it
  // holds: the name is typed until the field, its text selected (the selection is the X primary
  // selection), reads it back.
  const std::string name = "My_Macro__1 (1).json";
  const auto typed = poll_for(
      [&]() -> std::optional<bool> {
        x_tool("xdotool type --delay 20 /");
        x_tool("xdotool key ctrl+a");
        x_tool("xdotool type --delay 20 '" + name + "'");
        x_tool("xdotool key ctrl+a");
        if (x_tool("timeout 10 xclip -o -selection primary") != name) return std::nullopt;
        return true;
      },
      kPatience, program_);
  ASSERT_TRUE(typed) << "the chooser's location field never held the name; program output:\n" << log_text();

  const std::string picked =
      "files | picked My_Macro__1 (1).json=\"{\\n  \\\"name\\\": \\\"second\\\",\\n  \\\"n\\\": 2\\n}\"";
  const auto title = poll_for(
      [&]() -> std::optional<std::string> {
        // The chooser takes the name only once it has looked it up, which it does on its own time:
        // Return is pressed again until the page has its file (later presses reach a page that
        // ignores them).
        x_tool("xdotool key Return");
        std::string name = x_tool("xdotool getwindowname " + *window);
        while (!name.empty() && name.back() == '\n') name.pop_back();
        if (name.rfind("files | picked", 0) != 0) return std::nullopt;
        return name;
      },
      kPatience, program_);
  EXPECT_EQ(title, picked) << log_text();
}

// The program's real page exports a macro through its sidebar's menu (export-probe.js): the file
// lands in the download folder under the export's name, holding the macro as the core lists it.
TEST_F(WindowTest, ThePageExportsAMacroIntoTheDownloadFolder) {
  fs::create_directories(home_ / "config");
  std::ofstream(home_ / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Saved Files\"\n";
  start(KELTRIN_EXPORT_PROBE_PATH);
  const auto window = find_window("^export-report");
  ASSERT_TRUE(window) << "the page never reported its export; program output:\n" << log_text();
  std::string title = x_tool("xdotool getwindowname " + *window);
  while (!title.empty() && title.back() == '\n') title.pop_back();
  EXPECT_EQ(title, "export-report | Macro \"My Macro #1\" exported successfully");

  const fs::path file = home_ / "home" / "Saved Files" / "My_Macro__1.json";
  const std::string expected =
      "{\n  \"id\": \"export-probe\",\n  \"name\": \"My Macro #1\",\n  \"description\": \"Grüße ✓\",\n"
      "  \"actions\": [\n    {\n      \"_id\": \"a1\",\n      \"type\": \"KeyPress\",\n      \"data\": "
      "\"a\"\n    },\n"
      "    {\n      \"_id\": \"a2\",\n      \"type\": \"Delay\",\n      \"data\": 25\n    }\n  ],\n"
      "  \"loop_count\": 2,\n  \"trigger_mode\": \"one_shot\"\n}";
  const auto saved = poll_for(
      [&]() -> std::optional<std::string> {
        if (!fs::exists(file)) return std::nullopt;
        auto text = read_all(file);
        if (text.size() < expected.size()) return std::nullopt;
        return text;
      },
      kPatience, program_);
  EXPECT_EQ(saved, expected) << log_text();
}

// The real page exports a macro whose name gives a file name of 300 characters and ".json", longer
// than the file system takes: the window saves it under the name cut to fit, ".json" kept.
TEST_F(WindowTest, AnExportNamedTooLongForAFileLandsUnderTheNameCutToFit) {
  fs::create_directories(home_ / "config");
  std::ofstream(home_ / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Saved Files\"\n";
  start(KELTRIN_LONG_EXPORT_PROBE_PATH);
  std::string name;
  std::string file_name;
  for (int i = 0; i < 60; ++i) {
    name += "Grüße";
    file_name += "Gr__e";
  }
  file_name = file_name.substr(0, 250) + ".json";
  const fs::path folder = home_ / "home" / "Saved Files";
  const std::string expected =
      "{\n  \"id\": \"export-probe\",\n  \"name\": \"" + name +
      "\",\n  \"description\": \"Grüße ✓\",\n"
      "  \"actions\": [\n    {\n      \"_id\": \"a1\",\n      \"type\": \"KeyPress\",\n"
      "      \"data\": \"a\"\n    },\n"
      "    {\n      \"_id\": \"a2\",\n      \"type\": \"Delay\",\n      \"data\": 25\n    }\n  ],\n"
      "  \"loop_count\": 2,\n  \"trigger_mode\": \"one_shot\"\n}";
  // The window notes a download as saved once WebKit has written the whole file.
  const std::string saved_line = "download saved as " + (folder / file_name).string();
  const auto saved = poll_for(
      [&]() -> std::optional<bool> {
        if (read_all(log_path()).find(saved_line) == std::string::npos) return std::nullopt;
        return true;
      },
      kPatience, program_);
  ASSERT_TRUE(saved) << log_text();
  EXPECT_EQ(read_all(folder / file_name), expected);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{file_name});
}

// A download that cannot be saved (the desktop's download folder lies under a file) is reported by
// the window itself, in a dialog titled with the program's name, since the page has already
// reported its export as offered.
TEST_F(WindowTest, ADownloadThatCannotBeSavedIsReportedInTheWindow) {
  fs::create_directories(home_ / "config");
  fs::create_directories(home_ / "home");
  std::ofstream(home_ / "home" / "blocked") << "a file, not a folder\n";
  std::ofstream(home_ / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/blocked/Downloads\"\n";
  start(KELTRIN_EXPORT_PROBE_PATH);
  const auto dialog = poll_for(
      [&]() -> std::optional<std::string> {
        std::istringstream ids(x_tool("xdotool search --all --onlyvisible --pid " + std::to_string(program_) +
                                      " --name '^Keltrin$'"));
        std::string id;
        if (ids >> id) return id;
        return std::nullopt;
      },
      kPatience, program_);
  ASSERT_TRUE(dialog) << "no dialog reported the failed download; program output:\n" << log_text();
  const auto log = read_all(log_path());
  const std::string reason =
      (home_ / "home" / "blocked" / "Downloads" / "My_Macro__1.json").string() + ": Not a directory";
  EXPECT_NE(log.find("download failed: " + reason), std::string::npos) << log_text();
  EXPECT_EQ(log.find("download saved as"), std::string::npos) << log_text();
  EXPECT_EQ(read_all(home_ / "home" / "blocked"), "a file, not a folder\n");
}

// Helpers of the tests below, on the window test's display.
// Closes `window` as a window manager's close button does: the client message that asks the
// program to delete it. The virtual display has no window manager to send it.
void press_close_button(const std::string& display, const std::string& window) {
  Display* x = XOpenDisplay(display.c_str());
  ASSERT_NE(x, nullptr) << "cannot open display " << display;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(std::stoul(window));
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(x);  // flushes the event out
}

// The page saves a macro (save-probe.js), and the user closes the window: the program ends with
// code 0 and closes its library on the way, so keltrin.db alone holds the macro, with no log left.
TEST_F(WindowTest, TheCloseButtonLeavesEveryMacroInTheLibraryFileAlone) {
  start(KELTRIN_SAVE_PROBE_PATH);
  const auto window = find_window("^save-report");
  ASSERT_TRUE(window) << "the page never reported its save; program output:\n" << log_text();
  std::string title = x_tool("xdotool getwindowname " + *window);
  while (!title.empty() && title.back() == '\n') title.pop_back();
  ASSERT_EQ(title, "save-report | saved") << log_text();

  press_close_button(display_, *window);
  // Not poll_for: its own look at whether the program has ended would take the exit status.
  std::optional<int> ended;
  for (const auto deadline = std::chrono::steady_clock::now() + kPatience;
       !ended && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(100ms)) {
    int status = 0;
    if (waitpid(program_, &status, WNOHANG) == program_) ended = status;
  }
  ASSERT_TRUE(ended) << "the program did not end after its window was closed; program output:\n"
                     << log_text();
  kill(-program_, SIGKILL);  // what is left of its group, the web view's helpers
  program_ = -1;
  EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << end_text(*ended) << "\n" << log_text();

  const fs::path library = home_ / "data" / "com.harvik.keltrin";
  EXPECT_FALSE(fs::exists(library / "keltrin.db-wal"));
  EXPECT_FALSE(fs::exists(library / "keltrin.db-shm"));
  EXPECT_EQ(keltrin::testing::macro_names_in_copy_of(library / "keltrin.db"),
            std::vector<std::string>{"Kept Macro"});
}

class WindowProbeTest : public WindowTest {
 protected:
  using Rgb = std::array<int, 3>;

  // The program's windows on screen whose type is `type` ("DIALOG", "TOOLTIP").
  std::vector<std::string> shown_windows_of_type(const std::string& type) const {
    std::vector<std::string> found;
    std::istringstream ids(
        x_tool("xdotool search --onlyvisible --pid " + std::to_string(program_) + " --name ''"));
    for (std::string id; ids >> id;) {
      if (x_tool("xprop -id " + id + " _NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_" + type + "\n") !=
          std::string::npos)
        found.push_back(id);
    }
    return found;
  }

  // The one dialog on screen, once it is shown and has the keyboard.
  std::optional<std::string> focused_dialog() const {
    return poll_for(
        [&]() -> std::optional<std::string> {
          const auto dialogs = shown_windows_of_type("DIALOG");
          if (dialogs.size() != 1) return std::nullopt;
          x_tool("xdotool windowfocus --sync " + dialogs[0]);
          if (x_tool("xdotool getwindowfocus").rfind(dialogs[0] + "\n", 0) != 0) return std::nullopt;
          return dialogs[0];
        },
        kPatience, program_);
  }

  // Answers the dialog on screen with `keys` (xdotool key names; "type:TEXT" types TEXT) and waits
  // until it has gone.
  void answer_dialog(const std::vector<std::string>& keys) {
    const auto dialog = focused_dialog();
    ASSERT_TRUE(dialog) << "no dialog was shown; program output:\n" << log_text();
    EXPECT_EQ(window_name(*dialog), "Keltrin");
    for (const auto& key : keys)
      x_tool(key.rfind("type:", 0) == 0 ? "xdotool type --delay 20 '" + key.substr(5) + "'"
                                        : "xdotool key " + key);
    // The page may open its next box at once: this one is gone when its own window is.
    const auto gone = poll_for(
        [&]() -> std::optional<bool> {
          const auto dialogs = shown_windows_of_type("DIALOG");
          if (std::find(dialogs.begin(), dialogs.end(), *dialog) != dialogs.end()) return std::nullopt;
          return true;
        },
        kPatience, program_);
    ASSERT_TRUE(gone) << "the dialog stayed after " << keys.back();
  }

  std::string window_name(const std::string& window) const {
    std::string name = x_tool("xdotool getwindowname " + window);
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  }

  // The numbers after `prefix` in the title of `window`, separated by commas.
  std::vector<int> numbers_in_title(const std::string& window, const std::string& prefix) const {
    std::vector<int> numbers;
    std::istringstream rest(window_name(window).substr(prefix.size()));
    for (std::string n; std::getline(rest, n, ',');) numbers.push_back(std::atoi(n.c_str()));
    return numbers;
  }

  // The pixels of an area of `window` as the screen shows them, row by row.
  std::vector<Rgb> pixels(const std::string& window, int x, int y, int width, int height) const {
    std::vector<Rgb> found;
    std::istringstream lines(x_tool("import -window " + window + " -depth 8 -crop " + std::to_string(width) +
                                    "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
                                    std::to_string(y) + " txt:-"));
    for (std::string line; std::getline(lines, line);) {
      const auto hash = line.find(" #");
      if (line.empty() || line[0] == '#' || hash == std::string::npos || line.size() < hash + 8) continue;
      Rgb rgb;
      for (int channel = 0; channel < 3; ++channel)
        rgb[channel] = std::stoi(line.substr(hash + 2 + 2 * channel, 2), nullptr, 16);
      found.push_back(rgb);
    }
    return found;
  }
};

// The dialogs probe's page opens a prompt and a confirm from the sidebar's menus and an alert from
// "Save Actions" while that button's tooltip is up. Each box is a dialog of the window titled
// "Keltrin", answered here with the keyboard; the menu that asked is no longer drawn, and the
// tooltip is gone, while the box is up.
TEST_F(WindowProbeTest, PageBoxesAreTheWindowsOwnDialogsWithNoMenuOrTooltipOverThem) {
  start(KELTRIN_DIALOGS_PROBE_PATH);
  const std::string menu_title = "dialogs-probe | menu ";
  const auto window = find_window("^dialogs-probe [|] menu ");
  ASSERT_TRUE(window) << "the page never opened its menu; program output:\n" << log_text();
  const auto menu = numbers_in_title(*window, menu_title);
  ASSERT_EQ(menu.size(), 4u) << window_name(*window);
  ASSERT_TRUE(focused_dialog()) << "the prompt of New Folder was not shown; program output:\n" << log_text();
  // The page stands still while its box is up: once the frame without the menu has reached the
  // window, nothing of the menu comes back.
  const auto menu_gone = poll_for(
      [&]() -> std::optional<bool> {
        // The menu's text and border are bright on the page's dark background.
        for (const Rgb& rgb : pixels(*window, menu[0] + 4, menu[1] + 4, menu[2] - 8, menu[3] - 8))
          if (*std::max_element(rgb.begin(), rgb.end()) >= 128) return std::nullopt;
        return true;
      },
      kPatience, program_);
  EXPECT_TRUE(menu_gone) << "the menu stayed drawn under the prompt";
  EXPECT_EQ(shown_windows_of_type("DIALOG").size(), 1u);

  answer_dialog({"End", "type: 2", "Return"});  // "New folder name": "New Folder 2"
  answer_dialog({"Escape"});                    // "Rename folder": cancelled
  answer_dialog({"Return"});                    // "Delete folder …?": OK

  const auto ready = find_window("^dialogs-probe [|] save ");
  ASSERT_TRUE(ready) << "the page never got to Save Actions; program output:\n" << log_text();
  const auto save = numbers_in_title(*ready, "dialogs-probe | save ");
  ASSERT_EQ(save.size(), 2u) << window_name(*ready);
  const auto at = [&](int x) {
    x_tool("xdotool mousemove --window " + *ready + " " + std::to_string(x) + " " + std::to_string(save[1]));
  };
  at(save[0]);
  // The page draws the tooltip itself; the web view shows none of its own.
  ASSERT_TRUE(find_window("^dialogs-probe [|] save tooltip shown$"))
      << "the tooltip of Save Actions never showed";
  EXPECT_EQ(shown_windows_of_type("TOOLTIP"), std::vector<std::string>{}) << "the web view showed a tooltip";
  // One pixel to the right, the tooltip stays and the page saves: its alert opens under the tooltip.
  at(save[0] + 1);
  ASSERT_TRUE(focused_dialog()) << "the Saved alert was not shown; program output:\n" << log_text();
  EXPECT_EQ(shown_windows_of_type("TOOLTIP"), std::vector<std::string>{})
      << "the tooltip stayed over the alert";
  answer_dialog({"Return"});

  const auto report = find_window("^dialogs-report");
  ASSERT_TRUE(report) << "the page never reported; program output:\n" << log_text();
  EXPECT_EQ(
      window_name(*report),
      "dialogs-report"
      " | prompt [\"New folder name\",\"New Folder\"] -> \"New Folder 2\""
      " | prompt [\"Rename folder\",\"New Folder 2\"] -> null"
      " | confirm [\"Delete folder \\\"New Folder 2\\\"? Scripts in this folder will be moved out of folders."
      " This cannot be undone.\"] -> true"
      " | alert [\"Saved\"] -> undefined");
}

// The tooltip probe's page: the pointer rests on the trigger field until the page's tooltip shows,
// presses the field, and clicks once on Record Hotkey in the selector it opens. The web view never
// shows a tooltip of its own (a window of the desktop over the page, which takes the clicks under
// it), the page's tooltip goes with the press, and that one click starts recording.
TEST_F(WindowProbeTest, TooltipsTakeNoClickAndGoWhenTheirControlIsPressed) {
  start(KELTRIN_TOOLTIP_PROBE_PATH);
  const auto window = find_window("^tooltip-probe [|] field ");
  ASSERT_TRUE(window) << "the page never got ready; program output:\n" << log_text();
  const auto move_to = [&](const std::vector<int>& at) {
    x_tool("xdotool mousemove --window " + *window + " " + std::to_string(at[0]) + " " +
           std::to_string(at[1]));
  };
  const auto field = numbers_in_title(*window, "tooltip-probe | field ");
  ASSERT_EQ(field.size(), 2u) << window_name(*window);
  move_to(field);
  ASSERT_TRUE(find_window("^tooltip-probe [|] tooltip shown$")) << "the trigger field's tooltip never showed";
  EXPECT_EQ(shown_windows_of_type("TOOLTIP"), std::vector<std::string>{}) << "the web view showed a tooltip";
  const fs::path shot = fs::path(KELTRIN_SCREENSHOT_DIR) / "keltrin-tooltip.png";
  fs::remove(shot);
  x_tool("import -window root '" + shot.string() + "'");

  x_tool("xdotool click 1");
  const auto sheet = find_window("^tooltip-probe [|] record ");
  ASSERT_TRUE(sheet) << "the selector never stood; program output:\n" << log_text();
  const std::string shown = window_name(*sheet);
  EXPECT_NE(shown.find(" | tooltips=0"), std::string::npos) << shown;
  const auto record = numbers_in_title(*sheet, "tooltip-probe | record ");
  ASSERT_GE(record.size(), 2u) << shown;
  move_to(record);
  x_tool("xdotool click 1");
  const auto report = find_window("^tooltip-report");
  ASSERT_TRUE(report) << "the first click on Record Hotkey did not start recording";
  EXPECT_EQ(window_name(*report), "tooltip-report | recording | tooltips=0");
  EXPECT_EQ(shown_windows_of_type("TOOLTIP"), std::vector<std::string>{});
}

// The menu probe's page reports a spot of its main column that holds no control and its trigger
// field, and each context-menu event it has handled. A right-click on either reaches the page, and
// by the time the page has handled it the window would have shown the web view's own menu (Back,
// Forward, Stop, Reload): none is shown.
TEST_F(WindowProbeTest, ARightClickShowsNoMenuOfTheWebView) {
  start(KELTRIN_MENU_PROBE_PATH);
  const std::string prefix = "menu-probe | field ";
  const auto window = find_window("^menu-probe [|] field ");
  ASSERT_TRUE(window) << "the page never got ready; program output:\n" << log_text();
  const std::string spots = window_name(*window);
  const auto blank_at = spots.find(" | blank ");
  ASSERT_NE(blank_at, std::string::npos) << spots;
  const auto field = numbers_in_title(*window, prefix);
  std::istringstream blank_text(spots.substr(blank_at + 9));
  std::vector<int> blank;
  for (std::string n; std::getline(blank_text, n, ',');) blank.push_back(std::atoi(n.c_str()));
  ASSERT_GE(field.size(), 2u) << spots;
  ASSERT_EQ(blank.size(), 2u) << spots;

  const std::vector<std::pair<const char*, std::vector<int>>> clicks = {{"blank", blank}, {"field", field}};
  for (std::size_t i = 0; i < clicks.size(); ++i) {
    const auto& [where, at] = clicks[i];
    x_tool("xdotool mousemove --window " + *window + " " + std::to_string(at[0]) + " " +
           std::to_string(at[1]) + " click 3");
    ASSERT_TRUE(find_window("^menu-probe [|] contextmenu " + std::to_string(i + 1) + "$"))
        << "the page never got the right-click on the " << where << "; program output:\n"
        << log_text();
    EXPECT_EQ(shown_windows_of_type("POPUP_MENU"), std::vector<std::string>{})
        << "the web view showed its menu over the " << where;
  }
}

// The process ids of `parent`'s children whose name (as the kernel keeps it, cut to 15 characters)
// is `name`.
std::vector<pid_t> children_named(pid_t parent, const std::string& name) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string stat = read_all(entry.path() / "stat");
    // "pid (name) state ppid ...": the name may hold blanks and parentheses of its own.
    const auto open = stat.find(" (");
    const auto close = stat.rfind(") ");
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    if (rest >> state >> ppid && ppid == parent && stat.substr(open + 2, close - open - 2) == name)
      found.push_back(static_cast<pid_t>(std::atoi(stat.c_str())));
  }
  return found;
}

// The reload probe's page collapses the sidebar at its first load. When the web view's process is
// ended, the window logs why at ERROR and loads the page again: the new page counts its second load
// in the local storage the first one wrote, and the window draws its sidebar open again, in the
// same run of the core.
TEST_F(WindowProbeTest, WhenTheWebProcessEndsThePageIsLoadedAgainAndDrawn) {
  start(KELTRIN_RELOAD_PROBE_PATH);
  const auto window = find_window("^reload-probe [|] load 1 [|] collapsed$");
  ASSERT_TRUE(window) << "the page never collapsed its sidebar; program output:\n" << log_text();
  // Where the open sidebar is drawn, and the collapsed one is not.
  const Rgb sidebar{24, 24, 27};
  const auto sidebar_drawn = [&](bool drawn) {
    return poll_for(
        [&]() -> std::optional<bool> {
          const auto at = pixels(*window, 100, 400, 1, 1);
          if (at.size() != 1 || (at[0] == sidebar) != drawn) return std::nullopt;
          return true;
        },
        kPatience, program_);
  };
  ASSERT_TRUE(sidebar_drawn(false)) << "the window never drew the sidebar collapsed";

  const auto web = children_named(program_, "WebKitWebProces");
  ASSERT_EQ(web.size(), 1u) << "the web view's process was not found";
  ASSERT_EQ(kill(web[0], SIGKILL), 0) << std::strerror(errno);

  EXPECT_TRUE(find_window("^reload-probe [|] load 2 [|] expanded$"))
      << "the page was not loaded again with its storage; program output:\n"
      << log_text();
  EXPECT_TRUE(sidebar_drawn(true)) << "the window did not draw the page again";
  const auto log = read_all(log_path());
  EXPECT_NE(
      log.find(" ERROR keltrin_lib::shell::gtk: the web view's process crashed; loading the page again"),
      std::string::npos)
      << log;
  EXPECT_EQ(log.find("[setup] Opening database..."), log.rfind("[setup] Opening database...")) << log;
}

// The record probe's page switches the trigger selector's recording on while the selection box
// shows "ctrl+alt+j". Once the window shows the box recording (its border in the destructive red),
// nothing of the combination's light text is left in it: the box holds only "Recording..." in red.
TEST_F(WindowProbeTest, TheRecordingBoxHoldsNothingOfThePreviousSelection) {
  start(KELTRIN_RECORD_PROBE_PATH);
  const std::string prefix = "record-probe | box ";
  const auto window = find_window("^record-probe [|] box ");
  ASSERT_TRUE(window) << "the page never recorded; program output:\n" << log_text();
  const auto box = numbers_in_title(*window, prefix);
  ASSERT_EQ(box.size(), 4u) << window_name(*window);
  const auto red = [](const Rgb& rgb) { return rgb[0] > rgb[1] + 40 && rgb[0] > rgb[2] + 40; };
  const auto recording_shown = poll_for(
      [&]() -> std::optional<bool> {
        // The box's left border, give or take the rounding of its place.
        const auto border = pixels(*window, box[0] - 1, box[1] + box[3] / 2, 3, 1);
        if (std::none_of(border.begin(), border.end(), red)) return std::nullopt;
        return true;
      },
      kPatience, program_);
  ASSERT_TRUE(recording_shown) << "the window never showed the box recording";
  std::size_t light = 0;
  for (const Rgb& rgb : pixels(*window, box[0] + 2, box[1] + 2, box[2] - 4, box[3] - 4))
    if (*std::min_element(rgb.begin(), rgb.end()) >= 160) ++light;
  EXPECT_EQ(light, 0u) << "the previous selection is still drawn in the recording box";
}

}  // namespace
