// keltrin-page-probe: the window front end with the program's real page, one script added at the
// top of its head. The script counts the page's security-policy violations from before the page's
// own scripts run, opens the macro details panel once the page is up (the dialog writes a style
// element that needs the page's nonce), and writes its findings into the window title, where the
// window tests read them.
#include "../real_page_probe.h"
#include "shell/embedded_file.h"

namespace keltrin::embedded {
std::span<const shell::EmbeddedFile> page_probe_files();
}  // namespace keltrin::embedded

int main(int argc, char** argv) {
  using namespace keltrin;
  return testing::run_real_page_probe(argc, argv, embedded::page_probe_files(), "page-probe.js");
}
