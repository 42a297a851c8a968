// keltrin-export-probe: the window front end with the program's real page and one script added at
// the top of its head (export_probe/), which exports a macro through the sidebar and reports the
// page's toast in the window title.
#include <string>
#include <vector>

#include "app/run.h"
#include "shell/app_context.h"
#include "shell/embedded_file.h"
#include "shell/gtk/front_end.h"

namespace keltrin::embedded {
std::span<const shell::EmbeddedFile> export_probe_files();
}  // namespace keltrin::embedded

int main(int argc, char** argv) {
  using namespace keltrin;
  static std::vector<shell::EmbeddedFile> pages;
  static std::string index;
  for (const auto& file : embedded::page_files()) {
    if (file.path != "index.html") {
      pages.push_back(file);
      continue;
    }
    index = std::string(file.text());
    const auto head = index.find("<head>");
    if (head != std::string::npos)
      index.insert(head + 6, "<script nonce=\"__KELTRIN_SCRIPT_NONCE__\" src=\"/export-probe.js\"></script>");
    pages.push_back({"index.html", {reinterpret_cast<const std::uint8_t*>(index.data()), index.size()}});
  }
  for (const auto& file : embedded::export_probe_files()) pages.push_back(file);
  app::RunSeams seams;
  seams.build_context = [] { return shell::create_app_context(pages); };
  app::StartupOptions startup;
  // No update check: nothing may leave the machine.
  startup.check_for_update = [](shell::AppHandle) {};
  // Never destroyed: the core's threads may emit events through it while the process exits.
  auto* front_end = new shell::gtk::GtkFrontEnd(std::vector<std::string>(argv, argv + argc));
  return app::main_entry(*front_end, std::move(startup), std::move(seams));
}
