#include "shell/gtk/front_end.h"

int main(int argc, char** argv) {
  return keltrin::shell::gtk::desktop_main(argc, argv);
}
