#include "app/update_check.h"

#include <cstdint>

#include "app/log_target.h"
#include "logging/log.h"
#include "shell/updater/update_threads.h"

namespace keltrin::app {

void run_update_check(const ObtainUpdater& obtain, const std::function<void()>& restart) {
  auto updater = obtain();
  if (!updater) {
    LOG_ERROR(kLogTarget, "failed to get updater: {}", updater.error());
    return;
  }
  auto update = (*updater)->check();
  if (!update) {
    LOG_ERROR(kLogTarget, "failed to check for update: {}", update.error());
    return;
  }
  if (!*update) {
    LOG_INFO(kLogTarget, "no update available");
    return;
  }
  std::uint64_t downloaded = 0;
  shell::updater::DownloadEvents events;
  events.on_chunk = [&downloaded](std::uint64_t length, std::optional<std::uint64_t> total) {
    downloaded += length;
    if (total) LOG_INFO(kLogTarget, "downloaded {} from {}", downloaded, *total);
  };
  events.on_finish = [] { LOG_INFO(kLogTarget, "download finished"); };
  auto installed = (*updater)->download_and_install(**update, events);
  if (!installed) {
    LOG_ERROR(kLogTarget, "failed to install update: {}", installed.error());
    return;
  }
  LOG_INFO(kLogTarget, "update installed, restarting...");
  restart();
}

void check_for_update(shell::AppHandle app) {
  shell::updater::run_update_work(app, [app] {
    run_update_check([app] { return shell::updater::system_updater(app.context()); },
                     [app] { app.restart(); });
  });
}

}  // namespace keltrin::app
