// The harness's requests to the simulated desktop of the Linux builds: the stand-in hook queue, the
// stand-in foreground program and the stand-in SendInput's record of batches.
#include <mutex>
#include <string>

#include "json/writer.h"
#include "platform/standin/foreground_program.h"
#include "platform/standin/hook_facility.h"
#include "platform/standin/input_sink.h"
#include "shell/harness/harness.h"
#include "util/unicode.h"

namespace keltrin::shell::harness {
namespace {

// The one error text for every malformed hook request, whether the shape, "up", "vk" or "button"
// is wrong, so a client always sees both accepted forms.
const char* kHookShape =
    "\"hook\" takes {\"vk\":<virtual-key code>,\"up\":<bool>} or "
    "{\"button\":\"left|right|middle\",\"up\":<bool>}";

// Null when the key is absent; the caller must have checked that `object` is an object, as
// push_hook_event does before its first lookup.
const json::Value* member(const json::Value& object, const char* key) {
  const auto& members = object.as_object();
  auto it = members.find(key);
  return it == members.end() ? nullptr : &it->second;
}

}  // namespace

// "up" is required in both forms, and "vk" is tried first, so a request that carries both "vk" and
// "button" pushes only the key event. Success replies with the JSON text null.
Result<std::string> push_hook_event(const json::Value& hook) {
  if (hook.kind() != json::Kind::Object) return Err(kHookShape);
  const json::Value* up = member(hook, "up");
  if (up == nullptr || up->kind() != json::Kind::Bool) return Err(kHookShape);
  auto& facility = platform::standin_hook_facility();
  if (const json::Value* vk = member(hook, "vk")) {
    // Only an unsigned JSON number that fits 32 bits passes: 4294967295 is pushed, 4294967296 is
    // refused, and a negative or fractional number has another kind and is refused too.
    if (vk->kind() != json::Kind::Unsigned || vk->as_unsigned() > 0xFFFFFFFFu) return Err(kHookShape);
    facility.push_key(static_cast<std::uint32_t>(vk->as_unsigned()),
                      up->as_bool() ? platform::KeyTransition::Up : platform::KeyTransition::Down);
    return std::string("null");
  }
  const json::Value* button = member(hook, "button");
  if (button == nullptr || button->kind() != json::Kind::String) return Err(kHookShape);
  platform::MouseHookButton which;
  if (button->as_string() == "left") {
    which = platform::MouseHookButton::Left;
  } else if (button->as_string() == "right") {
    which = platform::MouseHookButton::Right;
  } else if (button->as_string() == "middle") {
    which = platform::MouseHookButton::Middle;
  } else {
    return Err(kHookShape);
  }
  facility.push_mouse(up->as_bool() ? platform::MouseHookKind::ButtonUp : platform::MouseHookKind::ButtonDown,
                      which);
  return std::string("null");
}

// Null clears the foreground program; a string is converted from UTF-8 to UTF-16 before it is set;
// any other kind is refused.
Result<std::string> set_foreground(const json::Value& path) {
  if (path.is_null()) {
    platform::set_standin_foreground_program(std::nullopt);
  } else if (path.kind() == json::Kind::String) {
    platform::set_standin_foreground_program(util::utf8_to_utf16(path.as_string()));
  } else {
    return Err("\"foreground\" takes a program path or null");
  }
  return std::string("null");
}

// The static count and its lock are shared by every call, so two requests never report the same
// batch.
Result<std::string> take_input_log() {
  // The batches already reported; the record of batches only grows, so a count marks the place.
  static std::mutex mutex;
  static std::size_t reported = 0;
  std::lock_guard lock(mutex);
  const auto batches = platform::standin::desktop_input().batches();
  std::string out = "[";
  bool first = true;
  // With reported at 3 and five batches, batches 3 and 4 are written and reported becomes 5; a
  // next call with no new batch returns [].
  for (std::size_t b = reported; b < batches.size(); ++b) {
    const auto& batch = batches[b];
    for (const platform::InputRecord& r : batch.records) {
      if (!first) out += ',';
      first = false;
      out += "{\"time_us\":";
      // Truncating division: a count of 2,500,999 is written as 2500.
      json::write_u64(out, static_cast<std::uint64_t>(batch.time.count() / 1000));
      out += ",\"type\":";
      // Every record gets every field whatever its type; only "type" tells them apart.
      out += r.is_keyboard() ? "\"keyboard\"" : "\"mouse\"";
      out += ",\"vk\":" + std::to_string(r.vk) + ",\"scan\":" + std::to_string(r.scan);
      out += ",\"dx\":" + std::to_string(r.dx) + ",\"dy\":" + std::to_string(r.dy);
      out += ",\"mouse_data\":" + std::to_string(r.mouse_data) + ",\"flags\":" + std::to_string(r.flags);
      out += ",\"time\":" + std::to_string(r.time) + ",\"extra_info\":" + std::to_string(r.extra_info) + "}";
    }
  }
  reported = batches.size();
  out += ']';
  return out;
}

}  // namespace keltrin::shell::harness
