// keltrin-desktop-probe: the window front end with the placeholder page's own ping script beside a
// probe script, and a worker that emits "probe-event" until the process ends. The window tests read
// the probe's findings from the window title.
#include <chrono>
#include <thread>
#include <vector>

#include "app/run.h"
#include "shell/app_context.h"
#include "shell/embedded_file.h"
#include "shell/gtk/front_end.h"

namespace keltrin::embedded {
std::span<const shell::EmbeddedFile> probe_placeholder_files();
std::span<const shell::EmbeddedFile> probe_page_files();
}  // namespace keltrin::embedded

int main(int argc, char** argv) {
  using namespace keltrin;
  static std::vector<shell::EmbeddedFile> pages;
  for (const auto& file : embedded::probe_page_files()) pages.push_back(file);
  for (const auto& file : embedded::probe_placeholder_files())
    if (file.path != "index.html") pages.push_back(file);
  app::RunSeams seams;
  seams.build_context = [] { return shell::create_app_context(pages); };
  app::StartupOptions startup;
  // The start-up hook hands this slot the application first of all; the probe uses it to emit events
  // from a thread that is not the main loop's.
  startup.check_for_update = [](shell::AppHandle app) {
    std::thread([app] {
      for (std::uint64_t n = 1;; ++n) {
        app.emit("probe-event", json::Value(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }).detach();
  };
  // Never destroyed: the worker emits events through it until the process ends.
  auto* front_end = new shell::gtk::GtkFrontEnd(std::vector<std::string>(argv, argv + argc));
  return app::main_entry(*front_end, std::move(startup), std::move(seams));
}
