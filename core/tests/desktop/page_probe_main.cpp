// keltrin-page-probe: the window front end with the program's real page, one script added at the
// top of its head. The script counts the page's security-policy violations from before the page's
// own scripts run, opens the macro details panel once the page is up (the dialog writes a style
// element that needs the page's nonce), and writes its findings into the window title, where the
// window tests read them.
#include <string>
#include <vector>

#include "app/run.h"
#include "shell/app_context.h"
#include "shell/embedded_file.h"
#include "shell/gtk/front_end.h"

namespace keltrin::embedded {
std::span<const shell::EmbeddedFile> page_probe_files();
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
      index.insert(head + 6, "<script nonce=\"__KELTRIN_SCRIPT_NONCE__\" src=\"/page-probe.js\"></script>");
    pages.push_back({"index.html", {reinterpret_cast<const std::uint8_t*>(index.data()), index.size()}});
  }
  for (const auto& file : embedded::page_probe_files()) pages.push_back(file);
  app::RunSeams seams;
  seams.build_context = [] { return shell::create_app_context(pages); };
  return shell::gtk::desktop_main(argc, argv, std::move(seams), {});
}
