#include <mutex>

#include "platform/standin/foreground_program.h"

namespace keltrin::platform {
namespace {

class StandinForegroundProgram final : public ForegroundProgram {
 public:
  std::optional<std::string> get_foreground_process_name() override {
    std::lock_guard lock(mutex_);
    if (!path_) return std::nullopt;
    return executable_file_name(*path_);
  }
  void set(std::optional<std::u16string> path) {
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
  }

 private:
  std::mutex mutex_;
  std::optional<std::u16string> path_;
};

StandinForegroundProgram& instance() {
  static StandinForegroundProgram* program = new StandinForegroundProgram;  // never destroyed
  return *program;
}

}  // namespace

ForegroundProgram& system_foreground_program() {
  return instance();
}

void set_standin_foreground_program(std::optional<std::u16string> path) {
  instance().set(std::move(path));
}

}  // namespace keltrin::platform
