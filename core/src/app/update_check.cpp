#include "app/update_check.h"

#include <chrono>
#include <cstdint>

#include "app/log_target.h"
#include "logging/log.h"
#include "shell/updater/update_threads.h"

namespace keltrin::app {

void run_update_check(const ObtainUpdater& obtain, const std::function<void()>& restart,
                      const shell::updater::CallStart& call) {
  auto updater = obtain();
  if (!updater) {
    LOG_ERROR(kLogTarget, "failed to get updater: {}", updater.error());
    return;
  }
  auto update = (*updater)->check(call);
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
  // The download is asked now, once the check has answered: its bound counts from here.
  auto installed =
      (*updater)->download_and_install(**update, events, {std::chrono::steady_clock::now(), call.stop});
  if (!installed) {
    LOG_ERROR(kLogTarget, "failed to install update: {}", installed.error());
    return;
  }
  LOG_INFO(kLogTarget, "update installed, restarting...");
  restart();
}

void check_for_update(shell::AppHandle app) {
  const auto asked = std::chrono::steady_clock::now();
  auto updater = shell::updater::system_updater(app.context());
  if (!updater) {
    LOG_ERROR(kLogTarget, "failed to get updater: {}", updater.error());
    return;
  }
  auto bound = (*updater)->check_bound(asked);
  shell::updater::UpdateCall call;
  call.deadline = bound.deadline;
  call.late = std::move(bound.failure);
  call.run = [app, updater = *updater, asked](const std::stop_token& stop) {
    run_update_check([updater] { return Result<std::shared_ptr<shell::updater::Updater>>(updater); },
                     [app] { app.restart(); }, {asked, stop});
  };
  // A check that waited out its bound fails as its request would have; the program's close ends
  // it without a word (one that was running stops in the words of its step).
  call.end = [](shell::updater::CallEnd end, const std::string& failure) {
    if (end == shell::updater::CallEnd::kLate)
      LOG_ERROR(kLogTarget, "failed to check for update: {}", failure);
  };
  shell::updater::ask_update_call(app, std::move(call));
}

}  // namespace keltrin::app
