#include "shell/gtk/bridge.h"

#include <fmt/format.h>

#include "json/reader.h"
#include "json/writer.h"
#include "shell/channel.h"
#include "shell/embedded_file.h"

namespace keltrin::embedded {
// The window's own files (gtk/CMakeLists.txt): the page bridge's script, ui/bridge/page-bridge.js.
std::span<const shell::EmbeddedFile> window_files();
}  // namespace keltrin::embedded

namespace keltrin::shell::gtk {
namespace {

const json::Value* member(const json::Object& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &it->second;
}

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
  // Embedded at build time, so it is always there.
  std::string script(find_file(embedded::window_files(), "page-bridge.js")->text());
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

}  // namespace keltrin::shell::gtk
