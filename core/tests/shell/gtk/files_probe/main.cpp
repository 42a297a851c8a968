// keltrin-desktop-files-probe: the window front end over a page that exports files through the
// web view's download and picks one through the file chooser (files_probe/page/). The window tests
// read what the page saw from the window title.
#include <string>
#include <vector>

#include "app/run.h"
#include "shell/app_context.h"
#include "shell/embedded_file.h"
#include "shell/gtk/front_end.h"

namespace keltrin::embedded {
std::span<const shell::EmbeddedFile> files_probe_page_files();
// The page's own download (ui/src/lib/download.js), which the probe's page imports.
std::span<const shell::EmbeddedFile> files_probe_download_files();
}  // namespace keltrin::embedded

int main(int argc, char** argv) {
  using namespace keltrin;
  static const std::vector<shell::EmbeddedFile> pages = [] {
    std::vector<shell::EmbeddedFile> files(embedded::files_probe_page_files().begin(),
                                           embedded::files_probe_page_files().end());
    files.insert(files.end(), embedded::files_probe_download_files().begin(),
                 embedded::files_probe_download_files().end());
    return files;
  }();
  app::RunSeams seams;
  seams.build_context = [] { return shell::create_app_context(pages); };
  app::StartupOptions startup;
  // No update check: nothing may leave the machine.
  startup.check_for_update = [](shell::AppHandle) {};
  // Never destroyed: the core's threads may emit events through it while the process exits.
  auto* front_end = new shell::gtk::GtkFrontEnd(std::vector<std::string>(argv, argv + argc));
  return app::main_entry(*front_end, std::move(startup), std::move(seams));
}
