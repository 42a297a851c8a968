// keltrin-record-probe: the window front end with the program's real page and one script added at
// the top of its head (record_probe/), which switches the trigger selector's recording on over a
// chosen combination and reports where the selection box is drawn in the window title.
#include "../real_page_probe.h"
#include "shell/embedded_file.h"

namespace keltrin::embedded {
std::span<const shell::EmbeddedFile> record_probe_files();
}  // namespace keltrin::embedded

int main(int argc, char** argv) {
  using namespace keltrin;
  return testing::run_real_page_probe(argc, argv, embedded::record_probe_files(), "record-probe.js");
}
