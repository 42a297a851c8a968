// The threads that carry update traffic (checks, downloads, installs: the start-up check and the
// updater plugin's calls), apart from the run time's blocking pool, which serves the library's
// commands. A server that answers slowly or not at all holds these threads, each request for at most
// its limits (updater.h), and never the threads that listing or saving a macro needs. Work beyond
// the four threads waits for one of them in the order it came.
//
// The threads belong to the application (its shared state, made on first use) and end with it,
// once the work already handed to them has run; the work must therefore never rely on the run time,
// which goes first.
//
// Thread safety: run_update_work may be called from any thread but the update threads themselves.
#pragma once

#include <cstddef>
#include <functional>

#include "shell/invoke.h"

namespace keltrin::shell::updater {

inline constexpr std::size_t kUpdateThreads = 4;

// Runs `work` on one of the application's update threads.
void run_update_work(const AppHandle& app, std::function<void()> work);

}  // namespace keltrin::shell::updater
