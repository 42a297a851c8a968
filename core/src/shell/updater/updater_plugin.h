// The updater plugin: the page's road to the updater.
//
//   "plugin:updater|check" (no arguments used): null when no update is offered, otherwise
//       {"rid", "currentVersion", "version", "date", "body", "rawJson"}; rid names the offered
//       update in the calls below (date is null when the description gives none).
//   "plugin:updater|download" {"rid", "onEvent": channel}: downloads and verifies the package and
//       keeps it with the update; null.
//   "plugin:updater|install" {"rid"}: installs the package that download kept; null.
//   "plugin:updater|download_and_install" {"rid", "onEvent": channel}: both; null once installed
//       (on Windows the process ends instead, when the installer has started).
// The channel receives {"event":"Started","data":{"contentLength":N}} (no contentLength when the
// server announced none), then {"event":"Progress","data":{"chunkLength":N}} per piece, then
// {"event":"Finished"} once the whole package has arrived. Failures reply the updater's text.
//
// The network and install work runs on the update threads (update_threads.h), never on the run
// time's blocking pool, and the replies come from there. Each call's bound counts from the moment it
// came in: a check's reply comes within the description's bound, a download's within the stall
// bound of its first kibibyte, however many calls wait for a thread; when the program closes, every
// call still held replies "the program is closing" at once. A check asked while one of the same
// endpoints is on its way, which will end within the new one's bound, shares its answer (each gets
// an rid of its own) instead of sending a request of its own.
//
// Thread safety: as Plugin (invoke.h). The table of offered updates is guarded by a lock.
#pragma once

#include <functional>
#include <memory>

#include "shell/invoke.h"
#include "shell/updater/updater.h"
#include "util/result.h"

namespace keltrin::shell::updater {

using ObtainUpdater = std::function<Result<std::shared_ptr<Updater>>(const AppHandle&)>;

std::unique_ptr<Plugin> make_updater_plugin(ObtainUpdater obtain);

}  // namespace keltrin::shell::updater
