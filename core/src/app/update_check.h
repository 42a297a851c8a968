// The start-up update check: at every start the program asks its update endpoint for a newer
// version and, when one is offered, downloads, verifies and installs it, then restarts. Its only
// traces are log lines under the target `keltrin_lib`:
//   ERROR "failed to get updater: <text>"        the updater's configuration is unusable
//   ERROR "failed to check for update: <text>"   no answer, an error status, a bad description
//   INFO  "no update available"
//   INFO  "downloaded <so far> from <total>"     per piece, only when the total was announced
//   INFO  "download finished"
//   INFO  "update installed, restarting..."      then the restart
// A failed download or install is logged as ERROR "failed to install update: <text>" and the
// program goes on unchanged. There is no retry.
//
// The check is bound as the settings view's is, from the moment it is asked: a check that waits for
// an update thread past its bound logs "failed to check for update: " with its request's words
// ("could not fetch <url>: no complete answer within 60 s"). The download is bound from the moment
// the check has answered. When the program closes, a waiting check ends without a word and a
// running one stops.
//
// Thread safety: check_for_update is called once per process (by the start-up hook, as a task of
// its own). The work runs on the update threads (shell/updater/update_threads.h), since every step
// of it waits on the network, and never holds a thread the library's commands need; its callbacks
// run on that thread.
#pragma once

#include <functional>
#include <memory>

#include "shell/invoke.h"
#include "shell/updater/updater.h"
#include "util/result.h"

namespace keltrin::app {

using ObtainUpdater = std::function<Result<std::shared_ptr<shell::updater::Updater>>()>;

// The whole check on the calling thread, with the updater from `obtain` and `restart` for the
// restart (which does not return in the program); the check counts its bound from `call.asked`,
// and every step stops on `call.stop`.
void run_update_check(const ObtainUpdater& obtain, const std::function<void()>& restart,
                      const shell::updater::CallStart& call = {});

// The program's check: the updater from the application's configuration, the shell's restart.
void check_for_update(shell::AppHandle app);

}  // namespace keltrin::app
