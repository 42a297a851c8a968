// keltrin-export-probe: the window front end with the program's real page and one script added at
// the top of its head (export_probe/), which exports a macro through the sidebar and reports the
// page's toast in the window title.
#include "../real_page_probe.h"
#include "shell/embedded_file.h"

namespace keltrin::embedded {
std::span<const shell::EmbeddedFile> export_probe_files();
}  // namespace keltrin::embedded

int main(int argc, char** argv) {
  using namespace keltrin;
  app::StartupOptions startup;
  // No update check: nothing may leave the machine.
  startup.check_for_update = [](shell::AppHandle) {};
  return testing::run_real_page_probe(argc, argv, embedded::export_probe_files(), "export-probe.js",
                                      std::move(startup));
}
