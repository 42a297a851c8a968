// The program's real page with one probe script added at the top of its head, for the probe programs
// whose scripts report on the real page from inside the window.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/run.h"
#include "shell/app_context.h"
#include "shell/embedded_file.h"
#include "shell/gtk/front_end.h"

namespace keltrin::testing {

// Runs the window over the real page, `script` (a path of `probe_files`) loaded ahead of the page's
// own scripts under the page's nonce, and the probe's files served beside it. `preamble`, when
// given, is script text run before it, under the same nonce. There is no update check: nothing may
// leave the machine.
inline int run_real_page_probe(int argc, char** argv, std::span<const shell::EmbeddedFile> probe_files,
                               std::string_view script, std::string_view preamble = {}) {
  app::StartupOptions startup;
  startup.check_for_update = [](shell::AppHandle) {};
  // Served for the process's life.
  static std::vector<shell::EmbeddedFile> pages;
  static std::string index;
  for (const auto& file : embedded::page_files()) {
    if (file.path != "index.html") {
      pages.push_back(file);
      continue;
    }
    index = std::string(file.text());
    const auto head = index.find("<head>");
    std::string scripts;
    if (!preamble.empty())
      scripts = "<script nonce=\"__KELTRIN_SCRIPT_NONCE__\">" + std::string(preamble) + "</script>";
    scripts += "<script nonce=\"__KELTRIN_SCRIPT_NONCE__\" src=\"/" + std::string(script) + "\"></script>";
    if (head != std::string::npos) index.insert(head + 6, scripts);
    pages.push_back({"index.html", {reinterpret_cast<const std::uint8_t*>(index.data()), index.size()}});
  }
  for (const auto& file : probe_files) pages.push_back(file);
  app::RunSeams seams;
  seams.build_context = [] { return shell::create_app_context(pages); };
  // Never destroyed: the core's threads may emit events through it while the process exits.
  auto* front_end = new shell::gtk::GtkFrontEnd(std::vector<std::string>(argv, argv + argc));
  return app::main_entry(*front_end, std::move(startup), std::move(seams));
}

}  // namespace keltrin::testing
