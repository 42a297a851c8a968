#include "shell/gtk/bridge.h"

#include <algorithm>

#include <fmt/format.h>

#include "json/reader.h"
#include "json/writer.h"
#include "shell/channel.h"

namespace keltrin::shell::gtk {
namespace {

// The bridge keeps its token and the callback table in a closure: page scripts reach only the frozen
// object, and a frame of another origin reaches nothing of the page at all.
constexpr std::string_view kBridgeScript = R"js((function () {
  "use strict";
  var post = window.__KELTRIN_POST__;
  if (window.__SHELL_INTERNALS__ || typeof post !== "function") return;
  var token = "@TOKEN@";
  var callbacks = new Map();
  var nextCallback = 1;
  function register(callback) {
    var id = nextCallback++;
    callbacks.set(id, callback);
    return id;
  }
  function invoke(cmd, args) {
    var message;
    try {
      message = JSON.stringify({ token: token, cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return new Promise(function (resolve, reject) {
      post(message, function (text) {
        if (typeof text !== "string") return reject("the shell did not answer");
        var reply = JSON.parse(text);
        if (reply.ok) resolve(reply.value);
        else reject(reply.value);
      });
    });
  }
  function Channel(onmessage) {
    var self = this;
    this.onmessage = onmessage || function () {};
    this.id = register(function (message) { self.onmessage(message); });
  }
  Channel.prototype.toJSON = function () { return this.id; };
  function listen(event, callback) {
    var id = register(callback);
    return invoke("plugin:event|listen", { event: event, handler: id }).then(function (eventId) {
      return function unlisten() {
        callbacks.delete(id);
        return invoke("plugin:event|unlisten", { event: event, eventId: eventId });
      };
    }, function (error) {
      callbacks.delete(id);
      throw error;
    });
  }
  function setTitle(title) {
    return invoke("plugin:window|set_title", { label: "main", value: String(title) });
  }
  function deliver(id, message) {
    var callback = callbacks.get(id);
    if (callback) callback(message);
  }
  Object.defineProperty(window, "__SHELL_INTERNALS__", {
    value: Object.freeze({ invoke: invoke, listen: listen, setTitle: setTitle, Channel: Channel, deliver: deliver }),
  });
})();
)js";

const json::Value* member(const json::Object& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &it->second;
}

Result<std::string> decode_text(const json::Value& value) {
  if (value.kind() != json::Kind::String) return Err("expected a text");
  return value.as_string();
}

Result<std::uint64_t> decode_id(const json::Value& value) {
  if (value.kind() != json::Kind::Unsigned) return Err("expected an unsigned integer");
  return value.as_unsigned();
}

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

std::string page_address(std::string_view page) {
  return fmt::format("{}/{}", kOrigin, page);
}

bool is_local_page(std::string_view address) {
  if (!address.starts_with(kOrigin)) return false;
  const auto rest = address.substr(kOrigin.size());
  // "keltrin://localhost.example/" or "keltrin://localhost:8080/" name other origins.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string bridge_script(std::string_view token) {
  std::string script(kBridgeScript);
  const auto at = script.find("@TOKEN@");
  script.replace(at, 7, token);
  return script;
}

Result<InvokeRequest> parse_bridge_message(std::string_view text, std::string_view token) {
  // Refused before it is read: its values would take many times its size.
  if (text.size() > kMessageLimit) return Err(message_too_long_text());
  auto parsed = json::parse_value(text);
  if (!parsed) return Err(fmt::format("a bridge message must be JSON: {}", parsed.error()));
  if (parsed->kind() != json::Kind::Object) return Err("a bridge message is a JSON object");
  auto& message = parsed->as_object();
  const auto* sent_token = member(message, "token");
  if (!sent_token || sent_token->kind() != json::Kind::String || sent_token->as_string() != token)
    return Err("the call did not come from the application's page bridge");
  const auto* cmd = member(message, "cmd");
  if (!cmd || cmd->kind() != json::Kind::String) return Err("a bridge message needs a command name");
  InvokeRequest request;
  request.command = cmd->as_string();
  // Moved, not copied: a save's script can be megabytes of values.
  const auto args = message.find("args");
  request.args = args != message.end() ? std::move(args->second) : json::Value(json::Object{});
  return request;
}

Result<InvokeRequest> read_page_message(std::string_view text, std::string_view token,
                                        std::string_view window_label, const MessageSender& sender,
                                        std::string_view main_frame_address) {
  auto request = parse_bridge_message(text, token);
  if (!request) return request;
  request->window_label = std::string(window_label);
  request->local_page = sender.main_frame && sender.origin == kOrigin && is_local_page(main_frame_address);
  return request;
}

std::string reply_envelope(const Reply& reply) {
  const std::string_view head = reply.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"value":)";
  if (reply.json_text.empty()) return std::string(head) + json::to_json(reply.value) + "}";
  // A listing's text is copied once, into room of the envelope's exact size.
  std::string out;
  out.reserve(head.size() + reply.json_text.size() + 1);
  out.append(head).append(reply.json_text).append("}");
  return out;
}

std::string delivery_script(std::uint64_t callback, std::string_view message_json) {
  // JSON text is a JavaScript expression, so the message needs no further quoting.
  std::string out = "window.__SHELL_INTERNALS__ && window.__SHELL_INTERNALS__.deliver(";
  json::write_u64(out, callback);
  out += ',';
  out += message_json;
  out += ");";
  return out;
}

std::string listener_message(std::string_view event, std::uint64_t listener_id,
                             std::string_view payload_json) {
  std::string out = R"({"event":)";
  json::write_string(out, event);
  out += R"(,"id":)";
  json::write_u64(out, listener_id);
  out += R"(,"payload":)";
  out += payload_json;
  out += '}';
  return out;
}

bool valid_event_name(std::string_view event) {
  return !event.empty() && std::all_of(event.begin(), event.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

std::uint64_t EventListeners::listen(const std::string& event, std::uint64_t callback) {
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
  if (list.empty()) listeners_.erase(it);
  return true;
}

void EventListeners::clear() {
  listeners_.clear();
}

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

}  // namespace keltrin::shell::gtk
