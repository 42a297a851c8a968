#include "shell/plugins.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace keltrin::shell {
namespace {

class PendingPlugin final : public Plugin {
 public:
  PendingPlugin(std::string_view name, std::initializer_list<std::string_view> operations)
      : name_(name), operations_(operations.begin(), operations.end()) {}

  std::string_view name() const override { return name_; }

  bool invoke(std::string_view operation, Invoke& invoke) override {
    if (std::find(operations_.begin(), operations_.end(), operation) == operations_.end()) return false;
    invoke.reject(fmt::format("plugin:{}|{} is not available in this build", name_, operation));
    return true;
  }

 private:
  std::string_view name_;
  std::vector<std::string_view> operations_;
};

}  // namespace

std::unique_ptr<Plugin> make_process_plugin() {
  return std::make_unique<PendingPlugin>("process",
                                         std::initializer_list<std::string_view>{"exit", "restart"});
}

std::unique_ptr<Plugin> make_shell_open_plugin() {
  return std::make_unique<PendingPlugin>("shell", std::initializer_list<std::string_view>{"open"});
}

std::unique_ptr<Plugin> make_updater_plugin() {
  return std::make_unique<PendingPlugin>(
      "updater",
      std::initializer_list<std::string_view>{"check", "download", "install", "download_and_install"});
}

}  // namespace keltrin::shell
