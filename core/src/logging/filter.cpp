#include "logging/filter.h"

#include <algorithm>

#include "logging/console_sink.h"

namespace keltrin::logging {
namespace {

constexpr std::string_view kBadLevel =
    "error parsing level filter: expected one of \"off\", \"error\", \"warn\", \"info\", \"debug\", "
    "\"trace\", or a number 0-5";

std::string_view trim(std::string_view s) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Span and field selectors ("target[span{field}]") belong to the grammar of filters in general,
// but nothing in this program uses them, so they are refused rather than half-honoured.
std::optional<std::string_view> target_error(std::string_view target) {
  if (target.empty()) return "invalid filter directive: empty target";
  if (target.find_first_of("[]{}") != std::string_view::npos) {
    return "invalid field filter: span and field selectors are not supported";
  }
  if (target.find_first_of(" \t=") != std::string_view::npos) return "invalid filter directive";
  return std::nullopt;
}

}  // namespace

std::optional<Level> parse_level(std::string_view text) {
  static constexpr std::string_view kNames[] = {"off", "error", "warn", "info", "debug", "trace"};
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    if (equals_ignoring_case(text, kNames[i])) return static_cast<Level>(i);
  }
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '5') return static_cast<Level>(text[0] - '0');
  return std::nullopt;
}

Filter Filter::parse(std::string_view text, std::vector<std::string>* warnings) {
  Filter filter;
  auto reject = [&](std::string_view piece, std::string_view reason) {
    // The piece is the user's text and goes to a terminal: a line feed in it must not forge a
    // second line, nor an ESC reach the terminal.
    if (warnings != nullptr) {
      warnings->push_back("ignoring `" + escape_controls(piece) + "`: " + std::string(reason));
    }
  };
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view piece = trim(text.substr(start, comma - start));
    start = comma + 1;
    if (piece.empty()) continue;

    std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      if (auto level = parse_level(piece)) {
        filter.directives_.push_back({std::nullopt, *level});
      } else if (auto error = target_error(piece)) {
        reject(piece, *error);
      } else {
        filter.directives_.push_back({std::string(piece), Level::Trace});
      }
      continue;
    }
    std::string_view target = trim(piece.substr(0, eq));
    if (auto error = target_error(target)) {
      reject(piece, *error);
      continue;
    }
    auto level = parse_level(trim(piece.substr(eq + 1)));
    if (!level) {
      reject(piece, kBadLevel);
      continue;
    }
    filter.directives_.push_back({std::string(target), *level});
  }

  if (filter.directives_.empty()) filter.directives_.push_back({std::nullopt, Level::Error});

  // Most specific first, so that the first match decides; stable_sort over the reversed list lets
  // the later of two directives for the same target win.
  std::reverse(filter.directives_.begin(), filter.directives_.end());
  std::stable_sort(filter.directives_.begin(), filter.directives_.end(),
                   [](const Directive& a, const Directive& b) {
                     std::size_t la = a.target ? a.target->size() + 1 : 0;
                     std::size_t lb = b.target ? b.target->size() + 1 : 0;
                     return la > lb;
                   });
  for (const Directive& d : filter.directives_) filter.max_level_ = std::max(filter.max_level_, d.level);
  return filter;
}

bool Filter::enabled(Level level, std::string_view target) const {
  if (level == Level::Off) return false;
  for (const Directive& d : directives_) {
    if (!d.target || target.starts_with(*d.target)) return level <= d.level;
  }
  return false;
}

}  // namespace keltrin::logging
