/*
 * Reads the build's embedded configuration files into an AppConfig. Text is split into lines, with
 * blank lines and '#' lines dropped, and each line is then parsed either as a unique `key = value`
 * setting or as a list of words. load_app_config reads identity.conf, window.conf, csp.conf,
 * updater.conf and analytics.conf in that order. Each settings file goes through a Reader that
 * keeps only its first failure, and the first file that fails ends the load with its message.
 */
#include "shell/app_config.h"

#include <charconv>

#include <fmt/format.h>

namespace keltrin::shell {
namespace {

// The white space used for trimming and for splitting words; \r is included so that lines ending
// in CRLF trim the same as LF lines.
constexpr std::string_view kSpace = " \t\r";

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// Calls fn with the 1-based number and the trimmed text of each line that is neither blank nor
// starts with '#'. The count includes the skipped lines, so for "a = 1\n# note\nb" the last line
// is reported as 3. A final newline adds no empty call.
template <class Fn>
void for_each_line(std::string_view text, Fn&& fn) {
  std::size_t number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const auto line = trim(text.substr(0, end));
    ++number;
    if (!line.empty() && line.front() != '#') fn(number, line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// Accepts only plain decimal digits that fit in 64 bits: "0" passes, while "", "07", "1x", a sign
// or an overflowing value all fail.
Result<std::uint64_t> parse_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      (text.size() > 1 && text.front() == '0'))
    return Err(fmt::format("`{}` is not a number", text));
  return value;
}

// Reads the settings of one embedded file and hands out its values, remembering the first failure.
class Reader {
 public:
  // A missing file, or one that fails to parse, leaves settings_ empty, so every later lookup
  // fails too; fail keeps only this first message.
  Reader(EmbeddedFiles files, std::string_view name) : name_(name) {
    const auto* file = find_file(files, name);
    if (!file) {
      fail(fmt::format("{} is missing", name));
      return;
    }
    auto parsed = parse_settings(name, file->text());
    if (!parsed) {
      fail(std::move(parsed).error());
      return;
    }
    settings_ = std::move(*parsed);
  }

  std::string text(std::string_view key) {
    const auto it = settings_.find(key);
    if (it == settings_.end()) {
      fail(fmt::format("{}: `{}` is missing", name_, key));
      return {};
    }
    return it->second;
  }
  // Once the reader has failed, it returns 0 without parsing, because each caller checks error()
  // after its reads and then discards the values. `max` is inclusive.
  std::uint64_t number(std::string_view key, std::uint64_t max) {
    const auto value = text(key);
    if (!error_.empty()) return 0;
    auto parsed = parse_number(value);
    if (!parsed || *parsed > max) {
      fail(fmt::format("{}: `{}` is not a number up to {}", name_, key, max));
      return 0;
    }
    return *parsed;
  }
  // Only the exact words "true" and "false" pass; a missing key has already been reported by text
  // and is not reported again here.
  bool flag(std::string_view key) {
    const auto value = text(key);
    if (value == "true") return true;
    if (value != "false" && error_.empty()) fail(fmt::format("{}: `{}` must be true or false", name_, key));
    return false;
  }
  void fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
  }
  const std::string& error() const { return error_; }

 private:
  std::string name_;
  Settings settings_;
  std::string error_;
};

constexpr std::size_t kIconBytes = 32 * 32 * 4;

}  // namespace

const EmbeddedFile* find_file(EmbeddedFiles files, std::string_view path) {
  for (const auto& file : files)
    if (file.path == path) return &file;
  return nullptr;
}

Result<SemVer> parse_semver(std::string_view whole) {
  SemVer version;
  auto text = whole;
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto dot = i < 2 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return Err(fmt::format("`{}` is not a version", whole));
    auto part = parse_number(text.substr(0, dot));
    if (!part) return Err(fmt::format("`{}` is not a version", whole));
    *parts[i] = *part;
    // min stops the last step, where dot equals the whole size, from removing more than the text
    // holds.
    text.remove_prefix(std::min(text.size(), dot + 1));
  }
  return version;
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while ((pos = text.find_first_not_of(kSpace, pos)) != std::string_view::npos) {
    const auto end = std::min(text.find_first_of(kSpace, pos), text.size());
    words.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

std::vector<std::vector<std::string>> significant_lines(std::string_view text) {
  std::vector<std::vector<std::string>> lines;
  for_each_line(text, [&](std::size_t, std::string_view line) { lines.push_back(split_words(line)); });
  return lines;
}

// Each line is split at its first '=', so a value may contain '='. A value may be empty but a key
// may not. After the first error the remaining lines are skipped, giving for example "x.conf:4:
// `a` is set twice".
Result<Settings> parse_settings(std::string_view file_name, std::string_view text) {
  Settings settings;
  std::string error;
  for_each_line(text, [&](std::size_t number, std::string_view line) {
    if (!error.empty()) return;
    const auto eq = line.find('=');
    const auto key = eq == std::string_view::npos ? std::string_view{} : trim(line.substr(0, eq));
    if (key.empty()) {
      error = fmt::format("{}:{}: expected `key = value`", file_name, number);
      return;
    }
    if (!settings.emplace(std::string(key), std::string(trim(line.substr(eq + 1)))).second)
      error = fmt::format("{}:{}: `{}` is set twice", file_name, number, key);
  });
  if (!error.empty()) return Err(std::move(error));
  return settings;
}

std::string updater_url(std::string_view endpoint, std::string_view target, std::string_view version) {
  std::string url(endpoint);
  // The search resumes after the inserted value, so a value that itself contains the placeholder
  // is not replaced again and again.
  const auto replace = [&url](std::string_view placeholder, std::string_view value) {
    for (auto pos = url.find(placeholder); pos != std::string::npos;
         pos = url.find(placeholder, pos + value.size()))
      url.replace(pos, placeholder.size(), value);
  };
  replace("{{target}}", target);
  replace("{{current_version}}", version);
  return url;
}

Result<AppConfig> load_app_config(EmbeddedFiles config_files) {
  AppConfig config;

  // text returns "" for a missing key, so the reads carry on; the error check after each group
  // reports the first failure.
  Reader identity(config_files, "identity.conf");
  config.identity.identifier = identity.text("identifier");
  config.identity.product_name = identity.text("product_name");
  config.identity.version = identity.text("version");
  config.identity.bundle_icons = split_words(identity.text("bundle_icons"));
  if (!identity.error().empty()) return Err(identity.error());
  auto semver = parse_semver(config.identity.version);
  if (!semver) return Err(fmt::format("identity.conf: {}", semver.error()));
  config.identity.semver = *semver;

  Reader window(config_files, "window.conf");
  config.window.label = window.text("label");
  config.window.page = window.text("page");
  // The bounds are inclusive: width and height may be up to 65536, and the port up to 65535, so
  // the cast to 16 bits cannot truncate.
  config.window.width = static_cast<double>(window.number("width", 1 << 16));
  config.window.height = static_cast<double>(window.number("height", 1 << 16));
  config.window.devtools = window.flag("devtools");
  config.window.dev_server_port = static_cast<std::uint16_t>(window.number("dev_server_port", 65535));
  const auto icon_name = window.text("icon");
  if (!window.error().empty()) return Err(window.error());
  const auto* icon = find_file(config_files, icon_name);
  if (!icon || icon->bytes.size() != kIconBytes)
    return Err(fmt::format("window.conf: `{}` must hold {} bytes of 32 x 32 RGBA", icon_name, kIconBytes));
  config.window.icon_rgba = icon->bytes;
  config.window.title = config.identity.product_name + " " + config.identity.version;

  const auto* csp = find_file(config_files, "csp.conf");
  if (!csp) return Err("csp.conf is missing");
  for (auto& words : significant_lines(csp->text())) {
    // Every significant line is non-blank and so has at least one word: the first word is the
    // directive name and the rest are its sources.
    CspDirective directive{std::move(words.front()), {}};
    directive.sources.assign(std::make_move_iterator(words.begin() + 1),
                             std::make_move_iterator(words.end()));
    config.csp.push_back(std::move(directive));
  }
  if (config.csp.empty()) return Err("csp.conf: no directive");

  Reader updater(config_files, "updater.conf");
  config.updater.active = updater.flag("active");
  config.updater.endpoints = split_words(updater.text("endpoint"));
  config.updater.pubkey = updater.text("pubkey");
  if (!updater.error().empty()) return Err(updater.error());

  Reader analytics(config_files, "analytics.conf");
  config.analytics_site_id = analytics.text("site_id");
  if (!analytics.error().empty()) return Err(analytics.error());
  return config;
}

}  // namespace keltrin::shell
