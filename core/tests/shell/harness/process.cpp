/*
 * Runs a child program for tests in one of two ways. run_process writes the input to a file in a
 * fresh temporary directory, starts the child with stdin, stdout and stderr bound to files there,
 * waits for it, and returns its exit code and both outputs. Session, POSIX only, keeps the child
 * running on pipes so a test can send lines and read replies against deadlines, with buffer_
 * holding bytes read but not yet handed out as lines. Both report a child killed by a signal as
 * 128 plus the signal number, and both treat an environment entry with an empty value as removing
 * that variable.
 */
#include "shell/harness/process.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/temp_dir.h"

namespace keltrin::testing {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty string rather than an error.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

#ifdef _WIN32
// Two passes: the first call, with no buffer, returns the number of wide characters needed, and
// the second fills a string of exactly that size. Empty text returns early because a zero-length
// conversion is not something to size from.
std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// Quotes one argument so that the child's command-line parser gives it back unchanged.
std::wstring quote(const std::wstring& arg) {
  std::wstring out = L"\"";
  // Counts the run of backslashes just before the current character. Such a run only needs
  // escaping when a quote follows it. For a\"b, the quote gets two extra backslashes, giving
  // a\\\"b, which the parser reads back as a\"b.
  std::size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
    } else {
      if (c == L'"') out.append(slashes + 1, L'\\');
      slashes = 0;
    }
    out.push_back(c);
  }
  out.append(slashes, L'\\');
  out.push_back(L'"');
  return out;
}

HANDLE open_for_child(const fs::path& path, bool write) {
  // The handle is made inheritable so that CreateProcessW, called with inheritance on, hands it to
  // the child. Write handles create or truncate the file, and read handles need it to exist.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path.wstring().c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

int spawn(const fs::path& program, const std::vector<std::string>& args, const fs::path& in,
          const fs::path& out, const fs::path& err,
          const std::vector<std::pair<std::string, std::string>>& env) {
  std::wstring command = quote(program.wstring());
  for (const auto& arg : args) command += L" " + quote(widen(arg));
  // The child inherits this process's environment, so the entries are set here for the spawn and put
  // back afterwards. That environment is the whole process's: two threads starting children at once
  // (the tests of starts side by side) would set and put back each other's entries while the other
  // creates its child, which Wine answers with a failed CreateProcessW now and then. One start at a
  // time, then; the children still run side by side, as only the waiting is outside the lock.
  static std::mutex starting;
  std::unique_lock<std::mutex> one_start(starting);
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved;
  for (const auto& [name, value] : env) {
    const std::wstring wide = widen(name);
    // Sized to the largest value an environment variable can hold. A length of 0 is saved as
    // absent, so it is put back by deleting the variable.
    std::vector<wchar_t> buffer(32768);
    const DWORD length =
        GetEnvironmentVariableW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    saved.emplace_back(
        wide, length > 0 ? std::optional<std::wstring>(std::wstring(buffer.data(), length)) : std::nullopt);
    // An empty value deletes the variable, as unsetenv does on POSIX.
    SetEnvironmentVariableW(wide.c_str(), value.empty() ? nullptr : widen(value).c_str());
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = open_for_child(in, false);
  startup.hStdOutput = open_for_child(out, true);
  startup.hStdError = open_for_child(err, true);
  PROCESS_INFORMATION info{};
  BOOL ok =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
  // Restored before ok is checked, so a failed start still leaves this process's environment as it
  // was.
  for (const auto& [name, value] : saved)
    SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
  // These are this process's copies; the child holds its own inherited ones, so closing them here
  // does not cut off its streams.
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  // The error is captured while the lock is still held, before it is turned into an exception.
  const DWORD error = ok ? 0 : GetLastError();
  one_start.unlock();
  if (!ok) throw std::runtime_error("CreateProcessW failed: error " + std::to_string(error));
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
    // Exit code 127 here and after a failed execv, so the caller cannot tell a bad redirect from a
    // missing program.
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) _exit(127);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // Runs only in the forked child, so the parent's environment is untouched and no lock is
    // needed.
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
    // execv takes non-const char pointers, so the arguments are copied into strings the child
    // owns.
    std::vector<std::string> copies = args;
    for (auto& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // For example, SIGKILL (9) is reported as 137.
  return 128 + WTERMSIG(status);
}
#endif

}  // namespace

ProcessResult run_process(const fs::path& program, const std::vector<std::string>& args,
                          const std::string& input,
                          const std::vector<std::pair<std::string, std::string>>& env) {
  const TempDir dir;
  fs::path in = dir.path() / "in", out = dir.path() / "out", err = dir.path() / "err";
  // The temporary stream is closed at the end of this statement, so the input is flushed to disk
  // before the child starts.
  std::ofstream(in, std::ios::binary) << input;
  ProcessResult result;
  // Blocks until the child exits, and only then are the output files read.
  result.exit_code = spawn(program, args, in, out, err, env);
  result.out = read_all(out);
  result.err = read_all(err);
  return result;
}

}  // namespace keltrin::testing

#ifndef _WIN32
#include <poll.h>
#include <signal.h>

namespace keltrin::testing {

Session::Session(const std::filesystem::path& program, const std::vector<std::string>& args) {
  int to_child[2], from_child[2];
  // to_child feeds the child's stdin and from_child carries its stdout; stderr is sent to
  // /dev/null.
  if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    // Each side closes the pipe ends it does not use. Without this, closing in_ would never give
    // the child end of input, and reads on out_ would never return 0 after the child exits.
    close(to_child[1]);
    close(from_child[0]);
    std::string path = program.string();
    std::vector<std::string> copies = args;
    std::vector<char*> argv{path.data()};
    for (auto& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  in_ = to_child[1];
  out_ = from_child[0];
  // Ignored for the whole test process, so writing to a child that has exited fails with an error
  // instead of killing the tests.
  signal(SIGPIPE, SIG_IGN);
}

Session::~Session() {
  if (pid_ > 0) {
    // Killed first so that the waitpid in finish cannot hang on a child that is still running.
    kill(pid_, SIGKILL);
    finish();
  }
}

void Session::send(const std::string& line) {
  std::string text = line + "\n";
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = write(in_, text.data() + done, text.size() - done);
    // On a write error or zero progress, the rest of the line is dropped silently.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::optional<std::string> Session::next_line(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The newline is stripped. A trailing partial line stays in buffer_ for a later call.
    if (auto end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    // A timeout, a read error and end of output all give nullopt. Bytes already buffered are kept.
    if (read_chunk(deadline) != Chunk::kRead) return std::nullopt;
  }
}

std::optional<std::string> Session::wait_for(const std::string& text, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // One deadline covers every line read. Lines that do not contain the text are consumed and
    // lost.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    auto line = next_line(left);
    if (!line) return std::nullopt;
    if (line->find(text) != std::string::npos) return line;
  }
}

std::optional<std::vector<std::string>> Session::close_and_read(std::chrono::milliseconds limit) {
  // Closing the child's stdin gives it end of input. Then everything is read until it closes its
  // stdout.
  if (in_ >= 0) close(in_);
  in_ = -1;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (Chunk chunk; (chunk = read_chunk(deadline)) != Chunk::kEnded;)
    if (chunk == Chunk::kFailed) return std::nullopt;
  std::vector<std::string> lines;
  // A final fragment without a newline is left in buffer_ and is not returned.
  for (std::size_t end; (end = buffer_.find('\n')) != std::string::npos; buffer_.erase(0, end + 1))
    lines.push_back(buffer_.substr(0, end));
  return lines;
}

Session::Chunk Session::read_chunk(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // A passed deadline counts as failure, never as end of output.
  if (left.count() <= 0) return Chunk::kFailed;
  pollfd ready{out_, POLLIN, 0};
  // Poll returns 0 on timeout and -1 on error; both count as kFailed.
  if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return Chunk::kFailed;
  char chunk[4096];
  const ssize_t n = read(out_, chunk, sizeof chunk);
  if (n < 0) return Chunk::kFailed;
  if (n == 0) return Chunk::kEnded;
  buffer_.append(chunk, static_cast<std::size_t>(n));
  return Chunk::kRead;
}

int Session::finish() {
  // stdin is closed before waiting so that a child still reading it sees end of input and can
  // exit.
  if (in_ >= 0) close(in_);
  in_ = -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  if (out_ >= 0) close(out_);
  out_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace keltrin::testing
#endif
