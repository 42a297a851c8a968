// keltrin-dialogs-probe: the window front end with the program's real page and one script added at
// the top of its head (dialogs_probe/), which opens the page's prompt, confirm and alert boxes the
// way a user does and reports what each asked and answered in the window title.
#include "../real_page_probe.h"
#include "shell/embedded_file.h"

namespace keltrin::embedded {
std::span<const shell::EmbeddedFile> dialogs_probe_files();
}  // namespace keltrin::embedded

int main(int argc, char** argv) {
  using namespace keltrin;
  return testing::run_real_page_probe(argc, argv, embedded::dialogs_probe_files(), "dialogs-probe.js");
}
