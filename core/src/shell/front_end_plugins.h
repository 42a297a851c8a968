// The plugins that each front end registers itself, over what it alone has: "event" (the page's
// subscriptions to core events) over the front end's listener table, and "window" (the window's
// title). Both are reached only through the shell core's router, so the permission check applies to
// them like to any plugin. The window delivers each event to the listeners its table holds; the
// harness, which writes every event to its client, keeps a table only for the plugin's answers.
//
// Thread safety: EventListeners and the two plugins are used on the front end's event-loop thread
// only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/invoke.h"

namespace keltrin::shell {

// The page's event listeners: per event name, the listener ids the shell handed out and the page's
// callback for each. The window clears it whenever a new page is committed, since the old page's
// callbacks are gone; an id is never handed out twice.
class EventListeners {
 public:
  struct Listener {
    std::uint64_t id = 0;
    std::uint64_t callback = 0;
  };

  // Registers the page's callback for the event; returns the listener id.
  std::uint64_t listen(const std::string& event, std::uint64_t callback);
  // Removes the listener; false when it did not exist.
  bool unlisten(std::string_view event, std::uint64_t id);
  void clear();
  std::vector<Listener> listeners_of(std::string_view event) const;

 private:
  std::uint64_t next_id_ = 1;
  std::map<std::string, std::vector<Listener>, std::less<>> listeners_;
};

// Whether an event name is usable: non-empty, of letters, digits and "-", "/", ":", "_".
bool valid_event_name(std::string_view event);

// "plugin:event|listen" {"event","handler"} replies the listener id; "plugin:event|unlisten"
// {"event","eventId"} replies null.
std::unique_ptr<Plugin> make_event_plugin(EventListeners& listeners);

// "plugin:window|set_title" {"label","value"}: sets the title of the window `label` (only
// `window_label` exists) through `set_title`, replies null.
std::unique_ptr<Plugin> make_window_plugin(std::string window_label,
                                           std::function<void(const std::string&)> set_title);

}  // namespace keltrin::shell
