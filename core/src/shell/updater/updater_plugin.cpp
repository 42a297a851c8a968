#include "shell/updater/updater_plugin.h"

#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "shell/channel.h"
#include "shell/updater/update_threads.h"

namespace keltrin::shell::updater {
namespace {

// Offered updates are kept until this many newer ones have been offered; every visit of the
// settings view checks anew, so old ones are never asked for again.
constexpr std::size_t kKeptUpdates = 16;

struct Offered {
  std::shared_ptr<Updater> updater;
  Update update;
  std::timed_mutex mutex;
  std::optional<VerifiedPackage> package;  // once download has verified it
};

// The offered updates by resource id.
class OfferedTable {
 public:
  std::uint64_t keep(std::shared_ptr<Updater> updater, Update update) {
    auto offered = std::make_shared<Offered>();
    offered->updater = std::move(updater);
    offered->update = std::move(update);
    std::lock_guard lock(mutex_);
    const auto rid = next_rid_++;
    offered_.emplace(rid, std::move(offered));
    if (offered_.size() > kKeptUpdates) offered_.erase(offered_.begin());
    return rid;
  }
  std::shared_ptr<Offered> find(std::uint64_t rid) const {
    std::lock_guard lock(mutex_);
    const auto it = offered_.find(rid);
    return it == offered_.end() ? nullptr : it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_rid_ = 1;
  std::map<std::uint64_t, std::shared_ptr<Offered>> offered_;
};

using CheckOutcome = Result<std::optional<Update>>;
using CheckWaiter = std::function<void(const CheckOutcome&)>;

// One check on its way, and everybody waiting for its answer.
struct Flight {
  TransferWatch::Clock::time_point deadline;
  std::vector<CheckWaiter> waiters;
};

// Checks of the same endpoints asked while one is on its way share its answer, as long as it comes
// within their own bound: one request for all of them, so that a server that never answers holds
// one update thread however often the settings view is opened.
class Flights {
 public:
  // Joins the flight on its way to `key` when it ends by `deadline` (null), or starts a new one,
  // which the caller asks.
  std::shared_ptr<Flight> join_or_start(const std::string& key, TransferWatch::Clock::time_point deadline,
                                        CheckWaiter waiter) {
    std::lock_guard lock(mutex_);
    auto& on_its_way = flights_[key];
    if (on_its_way && on_its_way->deadline <= deadline) {
      on_its_way->waiters.push_back(std::move(waiter));
      return nullptr;
    }
    auto flight = std::make_shared<Flight>(Flight{deadline, {}});
    flight->waiters.push_back(std::move(waiter));
    if (!on_its_way) on_its_way = flight;
    return flight;
  }
  // Ends the flight with its answer: its waiters, taken out (none once it has ended before).
  std::vector<CheckWaiter> land(const std::string& key, const std::shared_ptr<Flight>& flight) {
    std::lock_guard lock(mutex_);
    const auto it = flights_.find(key);
    if (it != flights_.end() && it->second == flight) flights_.erase(it);
    return std::exchange(flight->waiters, {});
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Flight>> flights_;
};

Result<std::uint64_t> decode_rid(const json::Value& value) {
  if (value.kind() != json::Kind::Unsigned) return Err("expected a resource id");
  return value.as_unsigned();
}

json::Value describe(std::uint64_t rid, const Update& update) {
  json::Object object;
  object["rid"] = json::Value(rid);
  object["currentVersion"] = update.current_version;
  object["version"] = update.version;
  object["date"] = update.date ? json::Value(*update.date) : json::Value();
  object["body"] = update.body;
  object["rawJson"] = update.raw_json;
  return object;
}

json::Value channel_message(std::string_view event, std::optional<json::Object> data) {
  json::Object message;
  message["event"] = std::string(event);
  if (data) message["data"] = std::move(*data);
  return message;
}

// Sends the download's progress to the page's channel.
DownloadEvents channel_events(const AppHandle& app, std::uint64_t channel) {
  const auto name = channel_event(channel);
  DownloadEvents events;
  events.on_start = [app, name](std::optional<std::uint64_t> total) {
    json::Object data;
    if (total) data["contentLength"] = json::Value(*total);
    app.emit(name, channel_message("Started", std::move(data)));
  };
  events.on_chunk = [app, name](std::uint64_t length, std::optional<std::uint64_t>) {
    json::Object data;
    data["chunkLength"] = json::Value(length);
    app.emit(name, channel_message("Progress", std::move(data)));
  };
  events.on_finish = [app, name] { app.emit(name, channel_message("Finished", std::nullopt)); };
  return events;
}

class UpdaterPlugin final : public Plugin {
 public:
  explicit UpdaterPlugin(ObtainUpdater obtain) : obtain_(std::move(obtain)) {}

  std::string_view name() const override { return "updater"; }

  bool invoke(std::string_view operation, Invoke& invoke) override {
    if (operation == "check") {
      check(invoke);
    } else if (operation == "download" || operation == "download_and_install") {
      download(invoke, operation == "download_and_install");
    } else if (operation == "install") {
      install(invoke);
    } else {
      return false;
    }
    return true;
  }

 private:
  using Outcome = Result<json::Value>;

  // A failure that escapes the work still gets its reply, as the run time gives one.
  template <class Body>
  static auto run_catching(const Body& work) -> decltype(work()) {
    try {
      return work();
    } catch (const std::exception& error) {
      return Err(std::string("task panicked: ") + error.what());
    } catch (...) {
      return Err("task panicked");
    }
  }

  using Work = std::function<Outcome(const CallStart&)>;

  // Asks `work` on the update threads, within `bound` from `asked`. It replies with its outcome
  // from there; a call that ends without running to its end replies its failure.
  static void ask(Invoke& invoke, TransferWatch::Clock::time_point asked, CallBound bound, Work work) {
    UpdateCall call;
    call.deadline = bound.deadline;
    call.late = std::move(bound.failure);
    call.run = [invoke, asked, work = std::move(work)](const std::stop_token& stop) mutable {
      Outcome outcome = run_catching([&] { return work(CallStart{asked, stop}); });
      if (!outcome) return invoke.reject(json::Value(std::move(outcome).error()));
      invoke.resolve(*outcome);
    };
    call.end = [invoke](CallEnd, const std::string& failure) mutable { invoke.reject(json::Value(failure)); };
    ask_update_call(invoke.app(), std::move(call));
  }

  void check(Invoke& invoke) {
    const auto asked = TransferWatch::Clock::now();
    auto obtained = obtain_(invoke.app());
    if (!obtained) return invoke.reject(json::Value(std::move(obtained).error()));
    const std::shared_ptr<Updater> updater = *obtained;
    CallBound bound = updater->check_bound(asked);
    // The work holds the table, not the plugin: the shell may drop its plugins before the work ends.
    auto reply = [invoke, updater, table = table_](const CheckOutcome& found) mutable {
      if (!found) return invoke.reject(json::Value(found.error()));
      if (!*found) return invoke.resolve(json::Value());
      const Update& update = **found;
      invoke.resolve(describe(table->keep(updater, update), update));
    };
    const auto& settings = updater->settings();
    std::string key = settings.target + "\n" + settings.current_version;
    for (const auto& endpoint : settings.endpoints) key += "\n" + endpoint;
    const auto flight = flights_->join_or_start(key, bound.deadline, std::move(reply));
    if (!flight) return;

    UpdateCall call;
    call.deadline = bound.deadline;
    call.late = std::move(bound.failure);
    call.run = [flights = flights_, key, flight, updater, asked](const std::stop_token& stop) {
      const CheckOutcome found = run_catching([&] { return updater->check(CallStart{asked, stop}); });
      for (auto& waiter : flights->land(key, flight)) waiter(found);
    };
    call.end = [flights = flights_, key, flight](CallEnd, const std::string& failure) {
      const CheckOutcome failed = Err(failure);
      for (auto& waiter : flights->land(key, flight)) waiter(failed);
    };
    ask_update_call(invoke.app(), std::move(call));
  }

  void download(Invoke& invoke, bool then_install) {
    const auto asked = TransferWatch::Clock::now();
    const auto offered = find(invoke);
    if (!offered) return;
    const auto channel = invoke.arg("onEvent", decode_channel);
    if (!channel) return;
    const CallBound bound = offered->updater->download_bound(offered->update, asked);
    ask(invoke, asked, bound,
        [offered, then_install, bound,
         events = channel_events(invoke.app(), *channel)](const CallStart& call) -> Outcome {
          // A download of the same update on its way holds the package: this one waits for it only
          // until its own bound has passed, as it would wait for its server.
          std::unique_lock lock(offered->mutex, std::defer_lock);
          if (bound.deadline == TransferWatch::Clock::time_point::max()) {
            lock.lock();
          } else if (!lock.try_lock_until(bound.deadline)) {
            return Err(bound.failure);
          }
          if (then_install) {
            KELTRIN_TRY(offered->updater->download_and_install(offered->update, events, call));
            return json::Value();
          }
          KELTRIN_TRY_ASSIGN(VerifiedPackage package,
                             offered->updater->download(offered->update, events, call));
          offered->package.emplace(std::move(package));
          return json::Value();
        });
  }

  void install(Invoke& invoke) {
    const auto offered = find(invoke);
    if (!offered) return;
    // Installing waits on no server: no bound.
    ask(invoke, TransferWatch::Clock::now(), {TransferWatch::Clock::time_point::max(), {}},
        [offered](const CallStart&) -> Outcome {
          std::lock_guard lock(offered->mutex);
          if (!offered->package) return Err("the update has not been downloaded");
          KELTRIN_TRY(offered->updater->install(*offered->package));
          return json::Value();
        });
  }

  // The update the invoke's rid names; rejects the invoke and returns null when there is none.
  std::shared_ptr<Offered> find(Invoke& invoke) {
    const auto rid = invoke.arg("rid", decode_rid);
    if (!rid) return nullptr;
    auto offered = table_->find(*rid);
    if (!offered) invoke.reject(fmt::format("no update with resource id {}", *rid));
    return offered;
  }

  ObtainUpdater obtain_;
  std::shared_ptr<OfferedTable> table_ = std::make_shared<OfferedTable>();
  std::shared_ptr<Flights> flights_ = std::make_shared<Flights>();
};

}  // namespace

std::unique_ptr<Plugin> make_updater_plugin(ObtainUpdater obtain) {
  return std::make_unique<UpdaterPlugin>(std::move(obtain));
}

}  // namespace keltrin::shell::updater
