// An in-process shell for the command tests: the real router, dispatcher and run time, the real
// repositories on a SQLite file in a temporary directory, and a front end that records events and
// restarts.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/invoke.h"
#include "shell/shell.h"
#include "support/recording_front_end.h"
#include "support/temp_dir.h"

namespace keltrin::app::testing {

struct ReplyText {
  bool ok = false;
  std::string json;  // the reply value as compact JSON
  bool operator==(const ReplyText&) const = default;
};
void PrintTo(const ReplyText& reply, std::ostream* os);

ReplyText ok(std::string json);
ReplyText error(std::string text);  // a JSON string holding `text`

using keltrin::testing::RecordingFrontEnd;
using keltrin::testing::TempDir;

class AppShell {
 public:
  AppShell();
  ~AppShell();

  // Opens the library in the temporary directory and registers it, as a successful start-up does.
  void open_database();
  shell::AppHandle app() const { return shell_->app(); }
  const std::filesystem::path& data_dir() const { return dir_.path(); }

  // Delivers one call, as the page would, and waits for its reply.
  ReplyText call(const std::string& command, const std::string& args_json = "{}");
  // Delivers one call without waiting; the reply is collected by wait_all.
  void send(const std::string& command, const std::string& args_json);
  // The replies of the calls sent so far, in the order they were sent.
  std::vector<ReplyText> wait_all();
  // Delivers one call and gives whether a reply came back before the delivery returned.
  bool replied_at_once(const std::string& command, const std::string& args_json = "{}");

  RecordingFrontEnd front_end;

 private:
  struct Pending;
  TempDir dir_;
  std::unique_ptr<shell::Shell> shell_;
  std::vector<std::shared_ptr<Pending>> pending_;
};

}  // namespace keltrin::app::testing
