// keltrin-export-probe: the window front end with the program's real page and one script added at
// the top of its head (export_probe/), which exports a macro through the sidebar and reports the
// page's toast in the window title.
//
// Built a second time as keltrin-long-export-probe (KELTRIN_LONG_EXPORT_NAME defined), whose macro
// is named "Grüße" sixty times over: its export's file name, 300 characters and ".json", is longer
// than a file system takes.
#include <string>

#include "../real_page_probe.h"
#include "shell/embedded_file.h"

namespace keltrin::embedded {
std::span<const shell::EmbeddedFile> export_probe_files();
}  // namespace keltrin::embedded

int main(int argc, char** argv) {
  using namespace keltrin;
  std::string preamble;
#ifdef KELTRIN_LONG_EXPORT_NAME
  std::string name;
  for (int i = 0; i < 60; ++i) name += "Grüße";
  preamble = "window.__exportProbeName = \"" + name + "\";";
#endif
  return testing::run_real_page_probe(argc, argv, embedded::export_probe_files(), "export-probe.js", preamble);
}
