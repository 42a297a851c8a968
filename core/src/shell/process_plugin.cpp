/*
 * Provides the "process" plugin. Its exit operation decodes a 32-bit exit code and passes it to
 * the injected exit function. Its restart operation goes through the application handle.
 */
#include "shell/process_plugin.h"

#include <cstdint>
#include <limits>

#include <fmt/format.h>

namespace keltrin::shell {
namespace {

Result<int> decode_exit_code(const json::Value& value) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  // An unsigned value is taken up to 2147483647 and a signed one from -2147483648. Any other kind
  // or value is refused.
  if (value.kind() == json::Kind::Unsigned && value.as_unsigned() <= static_cast<std::uint64_t>(kMax))
    return static_cast<int>(value.as_unsigned());
  if (value.kind() == json::Kind::Signed && value.as_signed() >= kMin)
    return static_cast<int>(value.as_signed());
  return Err("expected a 32-bit integer");
}

class ProcessPlugin final : public Plugin {
 public:
  explicit ProcessPlugin(std::function<void(int)> exit_process) : exit_process_(std::move(exit_process)) {}

  std::string_view name() const override { return "process"; }

  bool invoke(std::string_view operation, Invoke& invoke) override {
    if (operation == "exit") {
      // When the code is missing or out of range, nothing exits. The operation still returns true,
      // so the shell does not also reject it as not found.
      if (const auto code = invoke.arg("code", decode_exit_code)) exit_process_(*code);
      return true;
    }
    if (operation == "restart") {
      invoke.app().restart();
      return true;
    }
    // Returning false for any other operation makes Shell::invoke reject it with "Command ... not
    // found".
    return false;
  }

 private:
  std::function<void(int)> exit_process_;
};

}  // namespace

std::unique_ptr<Plugin> make_process_plugin(std::function<void(int)> exit_process) {
  return std::make_unique<ProcessPlugin>(std::move(exit_process));
}

}  // namespace keltrin::shell
