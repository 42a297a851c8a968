#include "shell/shell_open.h"

#include <regex>

#include <fmt/format.h>

namespace keltrin::shell {
namespace {

// Runs before the page's own scripts; it looks at every click once it has bubbled up to the document.
constexpr std::string_view kLinkClickScript = R"js((function () {
  var opens = /^(https?:\/\/|mailto:|tel:)/;
  document.addEventListener("click", function (event) {
    var link = event.target && event.target.closest ? event.target.closest("a") : null;
    if (!link || link.target !== "_blank" || !opens.test(link.href)) return;
    event.preventDefault();
    var bridge = window.__SHELL_INTERNALS__;
    if (bridge) bridge.invoke("plugin:shell|open", { path: link.href });
  });
})();
)js";

Result<std::string> decode_address(const json::Value& value) {
  if (value.kind() != json::Kind::String) return Err("expected a text");
  return value.as_string();
}

class ShellOpenPlugin final : public Plugin {
 public:
  explicit ShellOpenPlugin(UrlOpener open) : open_(std::move(open)) {}

  std::string_view name() const override { return "shell"; }
  std::string_view init_script() const override { return kLinkClickScript; }

  bool invoke(std::string_view operation, Invoke& invoke) override {
    if (operation != "open") return false;
    const auto url = invoke.arg("path", decode_address);
    if (!url) return true;
    if (!shell_open_allows(*url)) {
      invoke.reject(
          fmt::format("the address `{}` is outside the scope of shell open ({})", *url, kShellOpenScope));
      return true;
    }
    auto opened = open_(*url);
    if (!opened) {
      invoke.reject(std::move(opened).error());
    } else {
      invoke.resolve(nullptr);
    }
    return true;
  }

 private:
  UrlOpener open_;
};

}  // namespace

bool shell_open_allows(std::string_view url) {
  static const std::regex scope(std::string(kShellOpenScope), std::regex::ECMAScript);
  return std::regex_search(url.begin(), url.end(), scope);
}

std::unique_ptr<Plugin> make_shell_open_plugin(UrlOpener open) {
  return std::make_unique<ShellOpenPlugin>(std::move(open));
}

}  // namespace keltrin::shell
