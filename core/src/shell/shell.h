// The shell core that every front end (the window, the harness) shares: the application assembled
// from its plugins, start-up hook and command handler, the router that delivers invokes, events to
// the page and restart.
//
// Use: `run` fills a ShellBuilder (plugins in registration order, the setup hook, the command
// handler); a front end builds the Shell with the application context and its own EventEmitter and
// Restarter, calls run_setup once when its event loop starts, and hands every call from the page to
// invoke.
//
// Thread safety: build, run_setup and invoke are called on the front end's event-loop thread. Replies
// may come back on any thread (database commands reply from the runtime's workers). The Shell must
// outlive everything that holds its AppHandle; the program never destroys it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_context.h"
#include "shell/invoke.h"
#include "shell/runtime.h"
#include "util/result.h"

namespace keltrin::shell {

using SetupHook = std::function<Result<void>(AppHandle)>;

class Shell;

class ShellBuilder {
 public:
  // Plugins are kept in the order they are registered.
  ShellBuilder& plugin(std::unique_ptr<Plugin> plugin);
  ShellBuilder& setup(SetupHook hook);
  ShellBuilder& invoke_handler(std::unique_ptr<CommandHandler> handler);

  // Fails when two plugins share a name. The emitter and restarter must outlive the Shell.
  Result<std::unique_ptr<Shell>> build(AppContext context, EventEmitter& emitter, Restarter& restarter,
                                       Runtime::Options runtime = {});

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_;
  std::unique_ptr<CommandHandler> handler_;
};

class Shell {
 public:
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  AppHandle app() const;

  // Runs the setup hook; the front end calls it once, on the event-loop thread, when the loop starts
  // and before it delivers any invoke. Its error is the front end's failure to run.
  Result<void> run_setup();

  // Routes one call from the page. A bare name goes to the command handler (from the application's
  // own pages only; a remote page is refused); "plugin:<name>|<op>" is
  // checked against the permission set (refused with the check's text) and goes to the plugin. A name
  // nobody takes is rejected with "Command <name> not found".
  void invoke(InvokeRequest request, Resolver resolver);

  // The program is closing (the harness's input has ended, the window was closed): runs the hooks
  // registered with AppHandle::on_close, in their order, on the calling thread, once. A front end
  // calls it before it waits for the calls still in flight.
  void close();

  // The registered plugins' names, in registration order.
  std::vector<std::string> plugin_names() const;
  // The plugins' page scripts, in registration order, empty ones left out.
  std::vector<std::string> init_scripts() const;

 private:
  friend class ShellBuilder;
  Shell() = default;

  std::unique_ptr<AppCore> core_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_;
  std::unique_ptr<CommandHandler> handler_;
};

// "Command <name> not found"
std::string not_found_text(std::string_view command);

}  // namespace keltrin::shell
