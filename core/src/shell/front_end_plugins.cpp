/*
 * Implements the listener table and the two plugins each front end registers. A page call reaches
 * a plugin's invoke with its operation name. invoke returns false only for an operation the plugin
 * does not have, and true otherwise, even when an argument fails to decode and it returns before
 * answering. The event plugin edits the EventListeners table the front end passes in by reference,
 * so that table must outlive the plugin. The window plugin only compares the label and calls the
 * title setter it was given.
 */
#include "shell/front_end_plugins.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace keltrin::shell {
namespace {

Result<std::string> decode_text(const json::Value& value) {
  if (value.kind() != json::Kind::String) return Err("expected a text");
  return value.as_string();
}

Result<std::uint64_t> decode_id(const json::Value& value) {
  if (value.kind() != json::Kind::Unsigned) return Err("expected an unsigned integer");
  return value.as_unsigned();
}

// Validity is checked only once the value has decoded as text; a decoding error passes through
// unchanged.
Result<std::string> decode_event_name(const json::Value& value) {
  auto name = decode_text(value);
  if (name && !valid_event_name(*name))
    return Err("event names may hold only letters, digits, `-`, `/`, `:` and `_`");
  return name;
}

class EventPlugin final : public Plugin {
 public:
  explicit EventPlugin(EventListeners& listeners) : listeners_(listeners) {}
  std::string_view name() const override { return "event"; }

  bool invoke(std::string_view operation, Invoke& invoke) override {
    if (operation == "listen") {
      const auto event = invoke.arg("event", decode_event_name);
      if (!event) return true;
      const auto callback = invoke.arg("handler", decode_id);
      if (!callback) return true;
      invoke.resolve(listeners_.listen(*event, *callback));
      return true;
    }
    if (operation == "unlisten") {
      const auto event = invoke.arg("event", decode_event_name);
      if (!event) return true;
      const auto id = invoke.arg("eventId", decode_id);
      if (!id) return true;
      // Unlistening twice is harmless for the page, as is unlistening after a reload.
      listeners_.unlisten(*event, *id);
      invoke.resolve(nullptr);
      return true;
    }
    return false;
  }

 private:
  EventListeners& listeners_;
};

class WindowPlugin final : public Plugin {
 public:
  WindowPlugin(std::string label, std::function<void(const std::string&)> set_title)
      : label_(std::move(label)), set_title_(std::move(set_title)) {}
  std::string_view name() const override { return "window"; }

  bool invoke(std::string_view operation, Invoke& invoke) override {
    if (operation != "set_title") return false;
    const auto label = invoke.arg("label", decode_text);
    if (!label) return true;
    const auto title = invoke.arg("value", decode_text);
    if (!title) return true;
    // Both arguments are decoded before the label is compared, so a bad title is reported even for
    // an unknown window.
    if (*label != label_) {
      invoke.reject(fmt::format("window `{}` not found", *label));
      return true;
    }
    set_title_(*title);
    invoke.resolve(nullptr);
    return true;
  }

 private:
  std::string label_;
  std::function<void(const std::string&)> set_title_;
};

}  // namespace

// ASCII only: an empty name is invalid, and so is any byte outside the listed ranges, such as a
// space or a byte of a multibyte character.
bool valid_event_name(std::string_view event) {
  return !event.empty() && std::all_of(event.begin(), event.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

std::uint64_t EventListeners::listen(const std::string& event, std::uint64_t callback) {
  // next_id_ starts at 1 and clear does not reset it, so ids stay unique across page reloads:
  // listen("a", 7) gives 1, listen("b", 9) gives 2, and after clear the next id is 3.
  const auto id = next_id_++;
  listeners_[event].push_back({id, callback});
  return id;
}

bool EventListeners::unlisten(std::string_view event, std::uint64_t id) {
  const auto it = listeners_.find(event);
  if (it == listeners_.end()) return false;
  auto& list = it->second;
  const auto found = std::find_if(list.begin(), list.end(), [id](const Listener& l) { return l.id == id; });
  if (found == list.end()) return false;
  list.erase(found);
  // An event's entry is removed with its last listener, so the map never holds an empty list.
  if (list.empty()) listeners_.erase(it);
  return true;
}

void EventListeners::clear() {
  listeners_.clear();
}

// Returns a copy, so the caller may listen or unlisten while going through the result.
std::vector<EventListeners::Listener> EventListeners::listeners_of(std::string_view event) const {
  const auto it = listeners_.find(event);
  return it == listeners_.end() ? std::vector<Listener>{} : it->second;
}

std::unique_ptr<Plugin> make_event_plugin(EventListeners& listeners) {
  return std::make_unique<EventPlugin>(listeners);
}

std::unique_ptr<Plugin> make_window_plugin(std::string window_label,
                                           std::function<void(const std::string&)> set_title) {
  return std::make_unique<WindowPlugin>(std::move(window_label), std::move(set_title));
}

}  // namespace keltrin::shell
