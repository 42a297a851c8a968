/*
 * Runs a child program to completion with its standard streams redirected to files in a new
 * temporary directory, then reads the output back and deletes the directory. run_process writes
 * the input text to the file in, hands the three paths to spawn, and reads out and err only after
 * spawn has waited for the child to exit. spawn has two builds: on Windows it builds one quoted
 * UTF-16 command line and passes inheritable file handles to CreateProcessW; elsewhere it forks,
 * redirects descriptors 0, 1 and 2 in the child and calls execv. Either way it returns an exit
 * code.
 */
#include "harness/process.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace keltrin::testing {
namespace {

namespace fs = std::filesystem;

// Binary mode returns the bytes as the child wrote them, with no newline translation.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The name joins two random_device values, so concurrent runs are unlikely to pick the same
// directory.
fs::path scratch_dir() {
  std::random_device seed;
  fs::path dir =
      fs::temp_directory_path() / ("keltrin-proc-" + std::to_string(seed()) + std::to_string(seed()));
  fs::create_directories(dir);
  return dir;
}

#ifdef _WIN32
std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  // The first call, with no buffer, returns the number of UTF-16 units needed; the second fills a
  // buffer of exactly that size.
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// Quotes one argument so that the child's command-line parser gives it back unchanged.
std::wstring quote(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
    } else {
      // Backslashes before a quote are doubled, and one more escapes the quote itself.
      if (c == L'"') out.append(slashes + 1, L'\\');
      slashes = 0;
    }
    out.push_back(c);
  }
  // Trailing backslashes are doubled so the closing quote stays unescaped.
  out.append(slashes, L'\\');
  out.push_back(L'"');
  return out;
}

HANDLE open_for_child(const fs::path& path, bool write) {
  // The inherit flag, together with bInheritHandles TRUE in CreateProcessW, passes these handles
  // to the child; writing creates or truncates, reading needs the file to exist.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path.wstring().c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

int spawn(const fs::path& program, const std::vector<std::string>& args, const fs::path& in,
          const fs::path& out, const fs::path& err,
          const std::vector<std::pair<std::string, std::string>>& env) {
  // With no application name, CreateProcessW takes the program from the first token, so it is
  // quoted too.
  std::wstring command = quote(program.wstring());
  for (const auto& arg : args) command += L" " + quote(widen(arg));
  for (const auto& [name, value] : env)
    SetEnvironmentVariableW(widen(name).c_str(), value.empty() ? nullptr : widen(value).c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = open_for_child(in, false);
  startup.hStdOutput = open_for_child(out, true);
  startup.hStdError = open_for_child(err, true);
  PROCESS_INFORMATION info{};
  BOOL ok =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
  // The child keeps its inherited copies; the parent's are no longer needed.
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  if (!ok) throw std::runtime_error("CreateProcessW failed");
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return static_cast<int>(code);
}
#else
int spawn(const fs::path& program, const std::vector<std::string>& args, const fs::path& in,
          const fs::path& out, const fs::path& err,
          const std::vector<std::pair<std::string, std::string>>& env) {
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in_fd = open(in.c_str(), O_RDONLY);
    int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 127 is also the code when execv fails below.
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) _exit(127);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // After fork, so these changes reach only the child.
    for (const auto& [name, value] : env) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    std::vector<char*> argv;
    std::string path = program.string();
    argv.push_back(path.data());
    // execv takes non-const char*, so the arguments are copied into strings it can point into.
    std::vector<std::string> copies = args;
    for (auto& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // execv does not search PATH and returns only on failure.
    execv(path.c_str(), argv.data());
    // _exit runs no atexit handlers and flushes none of the parent's copied stdio buffers.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Killed by a signal: 128 plus its number, so signal 9 gives 137.
  return 128 + WTERMSIG(status);
}
#endif

}  // namespace

ProcessResult run_process(const fs::path& program, const std::vector<std::string>& args,
                          const std::string& input,
                          const std::vector<std::pair<std::string, std::string>>& env) {
  fs::path dir = scratch_dir();
  fs::path in = dir / "in", out = dir / "out", err = dir / "err";
  // The stream is closed at the end of this statement, so the child reads exactly this text, then
  // end of file.
  std::ofstream(in, std::ios::binary) << input;
  ProcessResult result;
  result.exit_code = spawn(program, args, in, out, err, env);
  result.out = read_all(out);
  result.err = read_all(err);
  std::error_code ignored;
  // The error_code overload keeps a failed cleanup from throwing once the result is ready.
  fs::remove_all(dir, ignored);
  return result;
}

}  // namespace keltrin::testing
