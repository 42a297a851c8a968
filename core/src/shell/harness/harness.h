// keltrin-harness: a front end without a window over the same shell core, for tests and tools.
//
// It runs the real start-up hook and speaks JSON lines: one request per line on its input, one reply
// or event per line on its output. Log lines go to standard error, so that standard output carries
// the protocol alone. Requests:
//   {"id":N,"cmd":"<command>","args":{...}}      a command, as the page would invoke it
//   {"id":N,"hook":{"vk":<code>,"up":<bool>}}    one non-injected key event into the hook queue
//   {"id":N,"hook":{"button":"left|right|middle","up":<bool>}}   one mouse-button event
//   {"id":N,"foreground":"<program path>"}       the foreground program (null: none)
//   {"id":N,"input_log":true}                    the INPUT records SendInput received since the last
//                                                such request
// Replies: {"id":N,"ok":true,"value":<value>} or {"id":N,"ok":false,"error":<error>}; the id is echoed
// as given, its own text (null when absent or when the line was not JSON). Core events:
// {"event":"<name>","payload":<payload>}. A command may be a plugin operation
// ("plugin:updater|check"), checked against the grant as the page's calls are; a channel argument
// is a number the client picks, and each message the core sends to it is a line of its own,
// {"channel":<id>,"message":<message>}, in order and before the call's reply. A restart of the
// program writes {"restart":true} and ends the harness. The end of the input ends it with exit
// code 0, once every command in flight has replied; update calls still held by a slow server reply
// "the program is closing" at once. A line longer than kMessageLimit
// (shell/invoke.h) is read over without being kept and answered with an error.
//
// The hook, foreground and input_log requests drive the simulated desktop of the Linux builds; the
// windows build, which runs on the real system, answers them with an error.
//
// The page's own operations of the window, "plugin:event|listen" and "unlisten" and
// "plugin:window|set_title", are answered as the window answers them (shell/front_end_plugins.h), so
// that a client standing in for the page gets the window's listener ids and refusals. A title goes
// nowhere, and every core event comes out whether or not a listener asked for it.
//
// Thread safety: the front end's loop runs on the main thread; replies and events are written from
// any thread, each line whole under one lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <istream>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "shell/front_end.h"
#include "shell/front_end_plugins.h"
#include "shell/invoke.h"
#include "shell/shell.h"
#include "util/result.h"

namespace keltrin::shell::harness {

// An update server of a test in place of the build's: the endpoint (a URL template as the build
// setting gives it; plain http allowed, for a server on 127.0.0.1) and the Base64 of the minisign
// public-key file its packages are signed with. Both the start-up check and the updater plugin ask
// it. Only the harness takes one: the window program's updater is always the build's. The limits,
// when given, replace the updater's own bounds, so that a test of a server that never finishes
// need not wait a minute: the whole request for the release description, and the time in which a
// download must bring 1 KiB.
struct TestUpdater {
  std::string endpoint;
  std::string pubkey;
  std::optional<std::chrono::milliseconds> check_limit;
  std::optional<std::chrono::milliseconds> stall_limit;
};

struct Options {
  std::optional<std::filesystem::path> data_dir;
  std::optional<TestUpdater> updater;
};

// "--data-dir DIR", "--update-endpoint URL" with "--update-pubkey KEY" (one without the other is
// refused), and with them "--update-check-limit MS" and "--update-stall-limit MS" (a whole number of
// milliseconds, at least 1); anything else is refused.
Result<Options> parse_options(const std::vector<std::string>& args);

// Writes one protocol line, given in pieces (the line end is added): a reply's text is written as the
// command made it, never copied into a line of its own.
using LineSink = std::function<void(std::span<const std::string_view>)>;

// What read_line found.
enum class LineRead { kLine, kTooLong, kEnd };
// Reads the next line of `input` into `line`, without its line feed. A line of more than `limit`
// bytes is read over to its end without being held: kTooLong, `line` empty. kEnd once the input has
// no more bytes; a last line without a line feed is still a line.
LineRead read_line(std::istream& input, std::string& line, std::size_t limit);

// The simulated desktop's side of the protocol: each returns the reply value as JSON text or an
// error text.
Result<std::string> push_hook_event(const json::Value& hook);
Result<std::string> set_foreground(const json::Value& path);
Result<std::string> take_input_log();

class HarnessFrontEnd final : public FrontEnd, public EventEmitter, public Restarter {
 public:
  HarnessFrontEnd(std::istream& input, LineSink output, std::optional<TestUpdater> updater = std::nullopt)
      : input_(input), output_(std::move(output)), updater_(std::move(updater)) {}

  logging::LineWriter console() override;
  Result<void> run_event_loop(ShellBuilder builder, AppContext context) override;

  void emit(std::string_view event, const json::Value& payload) override;
  void emit_json_text(std::string_view event, std::string_view payload_json) override;
  void restart() override;

  // Handles one input line (exposed for the loop and its tests).
  void handle_line(Shell& shell, std::string_view line);

 private:
  void write(std::initializer_list<std::string_view> pieces);
  // `id` is the request's id as JSON text.
  void reply(std::string_view id, bool ok, std::string_view value_json);
  void wait_for_replies();

  std::istream& input_;
  LineSink output_;
  std::optional<TestUpdater> updater_;
  // The event plugin's table: it hands out the listener ids; no event is delivered from it.
  EventListeners listeners_;
  std::mutex output_mutex_;
  std::mutex pending_mutex_;
  std::condition_variable pending_done_;
  std::size_t pending_ = 0;
};

// The harness program's front end for its parsed arguments: the harness over standard input and
// output, or, when the arguments were refused, one whose event loop fails with the reason. Never
// destroyed: the detached threads may emit events through it while the process exits.
FrontEnd& program_front_end(const Result<Options>& options);

}  // namespace keltrin::shell::harness
