#include "shell/updater/update_threads.h"

#include <memory>

#include "shell/runtime.h"

namespace keltrin::shell::updater {
namespace {

struct UpdateThreads {
  ThreadPool pool{kUpdateThreads, "update"};
};

std::shared_ptr<UpdateThreads> update_threads(const AppHandle& app) {
  if (auto found = app.state<UpdateThreads>()) return found;
  // Two first callers at once: one set is kept, the other ends here with no work done.
  app.manage(std::make_shared<UpdateThreads>());
  return app.state<UpdateThreads>();
}

}  // namespace

void run_update_work(const AppHandle& app, std::function<void()> work) {
  // The pool refuses work only while the application is being taken down, when nobody waits for it.
  update_threads(app)->pool.submit(std::move(work));
}

}  // namespace keltrin::shell::updater
