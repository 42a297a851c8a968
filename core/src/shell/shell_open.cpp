#include "shell/shell_open.h"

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
  // The scope read by hand rather than by a regular-expression engine: the library's matcher
  // recurses once per character of the trailing ".+", so a long enough address ended the program
  // on a stack overflow. What the pattern asks comes down to one of the four prefixes, a word
  // character (ASCII letter, digit or "_"; "\w+" may stop after it) and one more character that
  // "." takes, that is anything but a line feed or a carriage return. Whatever follows is never
  // looked at, so the answer takes the same few steps for an address of any length.
  constexpr std::string_view kPrefixes[] = {"mailto:", "tel:", "http://", "https://"};
  const auto is_word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (const std::string_view prefix : kPrefixes) {
    if (!url.starts_with(prefix) || url.size() < prefix.size() + 2) continue;
    const char after = url[prefix.size() + 1];
    if (is_word(url[prefix.size()]) && after != '\n' && after != '\r') return true;
  }
  return false;
}

std::unique_ptr<Plugin> make_shell_open_plugin(UrlOpener open) {
  return std::make_unique<ShellOpenPlugin>(std::move(open));
}

}  // namespace keltrin::shell
