#include <string>
#include <vector>

#include "shell/harness/harness.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return keltrin::shell::harness::harness_main(args);
}
