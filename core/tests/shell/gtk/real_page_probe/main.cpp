// The probe programs over the program's real page (keltrin-page-probe, keltrin-export-probe and the
// rest): the window front end with the real page, and the probe's scripts added at the top of its
// head, ahead of the page's own, under the page's nonce. The scripts report on the page from inside
// the window, through its title, where the window tests read them.
//
// Each probe program is this file built with KELTRIN_PROBE_FILES, the function that gives its
// embedded files, and KELTRIN_PROBE_SCRIPTS, the paths of its scripts among them, comma-separated,
// in the order they run.
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/run.h"
#include "shell/app_context.h"
#include "shell/embedded_file.h"
#include "shell/gtk/front_end.h"

namespace keltrin::embedded {
std::span<const shell::EmbeddedFile> KELTRIN_PROBE_FILES();
}  // namespace keltrin::embedded

namespace {

// The page's index with a script element for each of the probe's scripts at the top of its head.
std::string probe_index(std::string index) {
  std::string scripts;
  std::string_view paths = KELTRIN_PROBE_SCRIPTS;
  while (!paths.empty()) {
    const auto comma = paths.find(',');
    scripts += "<script nonce=\"__KELTRIN_SCRIPT_NONCE__\" src=\"/" + std::string(paths.substr(0, comma)) +
               "\"></script>";
    paths = comma == std::string_view::npos ? std::string_view{} : paths.substr(comma + 1);
  }
  if (const auto head = index.find("<head>"); head != std::string::npos) index.insert(head + 6, scripts);
  return index;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace keltrin;
  app::StartupOptions startup;
  // No update check: nothing may leave the machine.
  startup.check_for_update = [](shell::AppHandle) {};
  // Served for the process's life.
  static std::vector<shell::EmbeddedFile> pages;
  static std::string index;
  for (const auto& file : embedded::page_files()) {
    if (file.path != "index.html") {
      pages.push_back(file);
      continue;
    }
    index = probe_index(std::string(file.text()));
    pages.push_back({"index.html", {reinterpret_cast<const std::uint8_t*>(index.data()), index.size()}});
  }
  for (const auto& file : embedded::KELTRIN_PROBE_FILES()) pages.push_back(file);
  app::RunSeams seams;
  seams.build_context = [] { return shell::create_app_context(pages); };
  // Never destroyed: the core's threads may emit events through it while the process exits.
  auto* front_end = new shell::gtk::GtkFrontEnd(std::vector<std::string>(argv, argv + argc));
  return app::main_entry(*front_end, std::move(startup), std::move(seams));
}
