// Plays macros on real threads with the stand-in SendInput and the real clock, and prints how close
// the executor keeps to its deadlines, against a plain sleep-per-delay loop measured in the same run,
// and what the platform's own wait primitives give on this system in the same run (how late a timed
// wait wakes, how soon a signalled wait wakes), which no executor can beat. The bare wake-ups are
// taken between the stops, one after each, so that both see the same moments of the system; each
// figure is a nearest-rank percentile of a few hundred samples or more, so that no p99 is one sample.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <time.h>
#endif

#include "macro_engine/executor.h"
#include "macro_engine/safety.h"
#include "macro_engine/telemetry.h"
#include "platform/clock.h"
#include "platform/fallback_input.h"
#include "platform/standin/input_sink.h"
#include "platform/thread_control.h"
#include "records/macro_script.h"
#include "util/channel.h"
#include "util/thread.h"

namespace {

using namespace keltrin;
using namespace std::chrono_literals;
using macro_engine::EngineCommand;
using platform::Duration;

Duration now_ns() {
  return platform::system_clock().now();
}

// The executor thread's CPU time, read from another thread.
struct CpuClock {
#ifdef _WIN32
  HANDLE thread = nullptr;
  void capture_current() {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
  }
  Duration read() const {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(thread, &created, &exited, &kernel, &user);
    auto ticks = [](FILETIME f) { return (std::int64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    return (ticks(kernel) + ticks(user)) * 100;
  }
#else
  clockid_t id{};
  void capture_current() {
    pthread_getcpuclockid(pthread_self(), &id);
  }
  Duration read() const {
    timespec ts{};
    clock_gettime(id, &ts);
    return Duration(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  }
#endif
};

// The executor runs at time-critical priority on Windows; the stand-in thread control only records
// that request, so the benchmark asks the Linux scheduler for the nearest equivalent itself (it needs
// the right to, and says whether it got it). The naive loop gets the same, to compare like with like.
bool raise_current_thread() {
#ifdef _WIN32
  return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0;
#else
  sched_param param{};
  param.sched_priority = 50;
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
#endif
}

// Notes when the executor reports a Start: just before it sets its schedule cursor, so deadlines
// counted from here are never later than the executor's own.
class StartTimes final : public macro_engine::TelemetrySink {
 public:
  void send(macro_engine::TelemetryEvent event) override {
    if (std::holds_alternative<macro_engine::MacroStarted>(event)) last_start = now_ns();
  }
  std::atomic<Duration> last_start{0};
};

// One executor on its own thread, fed through a real channel and started as the engine starts it:
// it measures its timer first, and is handed commands only once it has.
class LiveExecutor {
 public:
  LiveExecutor() : fallback_(sink_) {
    auto [tx, rx] = util::make_channel<EngineCommand>();
    sender_ = std::make_unique<macro_engine::CommandSender>(std::move(tx));
    auto thread = util::spawn_thread(util::StackSize::k2MiB, [this, rx = std::move(rx)]() mutable {
      cpu_.capture_current();
      raised_ = raise_current_thread();
      macro_engine::ChannelCommandSource commands(std::move(rx));
      const macro_engine::ExecutorDeps deps{
          .clock = platform::system_clock(),
          .thread_control = platform::system_thread_control(),
          .input_sink = sink_,
          .fallback_input = fallback_,
          .telemetry = telemetry_,
          .safety = safety_,
          .start_wake_lateness = commands.measure_wake_lateness(),
      };
      ready_ = true;
      macro_engine::run_executor(deps, commands);
    });
    thread_ = std::move(*thread);
    while (!ready_) std::this_thread::yield();
  }
  ~LiveExecutor() {
    sender_.reset();
    thread_.join();
  }

  void send(EngineCommand command) { (void)sender_->send(std::move(command)); }
  platform::standin::StandinInputSink& sink() { return sink_; }
  const CpuClock& cpu() const { return cpu_; }
  Duration last_start() const { return telemetry_.last_start; }
  bool raised() const { return raised_; }

  // Waits until the sink has seen `count` batches; gives their send instants. Sleeps through the
  // expected time first: reading the record takes the sink's lock, which the executor needs too.
  std::vector<Duration> wait_for_batches(std::size_t count, std::chrono::milliseconds expected = 0ms) {
    std::this_thread::sleep_for(expected);
    while (true) {
      auto batches = sink_.batches();
      if (batches.size() >= count) {
        std::vector<Duration> times;
        for (const auto& b : batches) times.push_back(b.time.count());
        return times;
      }
      std::this_thread::sleep_for(200us);
    }
  }

 private:
  platform::standin::StandinInputSink sink_{[] { return std::chrono::nanoseconds(now_ns()); }};
  platform::SendInputFallback fallback_;
  StartTimes telemetry_;
  macro_engine::SafetyStore safety_;
  std::unique_ptr<macro_engine::CommandSender> sender_;
  CpuClock cpu_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> raised_{false};
  util::Thread thread_;
};

std::shared_ptr<const records::MacroScript> macro(std::vector<records::ActionPayload> actions,
                                                  std::uint64_t loops) {
  auto script = std::make_shared<records::MacroScript>();
  script->name = "bench";
  script->loop_count = loops;
  for (auto& a : actions) script->actions.push_back(records::MacroAction{std::move(a)});
  return script;
}

// The nearest-rank percentile: the smallest sample that at least p of the samples do not exceed (of
// 100 samples the p99 is the second largest, not the largest).
double percentile_us(std::vector<Duration> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(samples.size()) - 1e-9));
  return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1] / 1000.0;
}

constexpr int kActions = 200;

struct Played {
  std::vector<Duration> lateness;
  double cpu_percent = 0;  // the executor thread's CPU time over the wall time of the run
};

// Lateness of each KeyUp against its deadline, the first KeyUp being the start.
Played executor_lateness(std::uint64_t delay_ms) {
  LiveExecutor executor;
  const Duration cpu0 = executor.cpu().read();
  const Duration wall0 = now_ns();
  executor.send(macro_engine::StartCommand{macro({records::KeyUp{"a"}, records::Delay{delay_ms}}, kActions)});
  const auto times = executor.wait_for_batches(kActions, std::chrono::milliseconds(delay_ms * kActions));
  const Duration cpu1 = executor.cpu().read();
  const Duration wall1 = now_ns();
  const Duration start = executor.last_start();
  Played played;
  // Each action against the deadline the executor gave it: the one before's plus the delay, except
  // after an action that began kLatenessLimit late or more, whose start the schedule restarts from.
  // A single stall of the system is then one late action, not every action after it. (Its start is
  // read from its send, a little after the executor's, so the action after it may show a few
  // microseconds early.)
  Duration deadline = start;
  for (int k = 0; k < kActions; ++k) {
    const Duration late = times[k] - deadline;
    played.lateness.push_back(late);
    deadline = (late >= macro_engine::kLatenessLimit ? times[k] : deadline) + Duration(delay_ms) * 1'000'000;
  }
  played.cpu_percent = 100.0 * double(cpu1 - cpu0) / double(wall1 - wall0);
  return played;
}

// A thread set up as the executor's is.
void set_up_as_executor() {
  raise_current_thread();
  platform::system_thread_control().set_current_thread_priority(platform::kThreadPriorityTimeCritical);
  platform::system_thread_control().set_current_thread_affinity(1);
}

// The wake signal the executor sleeps on, used bare: how late a 5 ms timed wait wakes.
std::vector<Duration> timed_wait_lateness() {
  constexpr int kTrials = 300;
  constexpr Duration kWait = 5'000'000;
  std::vector<Duration> lateness;
  const std::shared_ptr<platform::WakeSignal> signal = platform::make_wake_signal();
  auto thread = util::spawn_thread(util::StackSize::k2MiB, [&] {
    set_up_as_executor();
    for (int i = 0; i < kTrials; ++i) {
      const Duration deadline = now_ns() + kWait;
      while (now_ns() < deadline) signal->wait_until(deadline);
      lateness.push_back(now_ns() - deadline);
    }
  });
  thread->join();
  return lateness;
}

// The wake signal the executor sleeps on, used bare by a thread of its own: how long a wait takes to
// wake once another thread signals it, from just before the notification (where a Stop's is sent)
// to the waiter running again.
class WakeProbe {
 public:
  WakeProbe() : signal_(platform::make_wake_signal()) {
    auto thread = util::spawn_thread(util::StackSize::k2MiB, [this] {
      set_up_as_executor();
      while (true) {
        asleep_ = true;
        while (!signal_->wait_until(platform::kForever)) {
        }
        woke_ = now_ns();
        if (quit_) return;
        done_ = true;
      }
    });
    thread_ = std::move(*thread);
  }
  ~WakeProbe() {
    quit_ = true;
    signal_->notify();
    thread_.join();
  }

  Duration wake_latency() {
    while (!asleep_) std::this_thread::sleep_for(100us);
    std::this_thread::sleep_for(3ms);  // the waiter is asleep by now
    asleep_ = false;
    done_ = false;
    const Duration sent = now_ns();
    signal_->notify();
    while (!done_) std::this_thread::sleep_for(100us);
    return woke_ - sent;
  }

 private:
  std::shared_ptr<platform::WakeSignal> signal_;
  std::atomic<bool> asleep_{false};
  std::atomic<bool> done_{false};
  std::atomic<bool> quit_{false};
  std::atomic<Duration> woke_{0};
  util::Thread thread_;
};

std::vector<Duration> naive_lateness(std::uint64_t delay_ms) {
  std::vector<Duration> lateness;
  const Duration start = now_ns();
  for (int k = 0; k < kActions; ++k) {
    lateness.push_back(now_ns() - (start + k * Duration(delay_ms) * 1'000'000));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  }
  return lateness;
}

}  // namespace

int main() {
  // Each line shows as soon as its figure is measured, even when the output is a pipe.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // What starting the engine asks of the system timer, for everything measured here alike.
  platform::system_thread_control().begin_1ms_timer_resolution();
  const bool naive_raised = raise_current_thread();
  {
    LiveExecutor probe;
    std::printf("raised priority: executor %s, naive loop %s\n", probe.raised() ? "yes" : "no",
                naive_raised ? "yes" : "no");
    // Two seconds of playing that nobody measures: the code and data are paged in, and under Wine the
    // system processes that start with a program (a second or two of busy processors) are done.
    probe.send(macro_engine::StartCommand{macro({records::KeyUp{"a"}, records::Delay{2}}, 1000)});
    probe.wait_for_batches(1000, 2000ms);
  }
  std::vector<Duration> all_executor, all_naive;
  Duration earliest = 0;
  for (std::uint64_t delay : {1, 2, 5, 10, 50}) {
    const auto [executor, cpu] = executor_lateness(delay);
    const auto naive = naive_lateness(delay);
    earliest = std::min(earliest, *std::min_element(executor.begin(), executor.end()));
    std::printf(
        "lateness delay %llu ms: p50 %.1f us, p99 %.1f us, max %.1f us (naive p99 %.1f us), executor cpu "
        "%.1f %%\n",
        static_cast<unsigned long long>(delay), percentile_us(executor, 0.5), percentile_us(executor, 0.99),
        percentile_us(executor, 1.0), percentile_us(naive, 0.99), cpu);
    all_executor.insert(all_executor.end(), executor.begin(), executor.end());
    all_naive.insert(all_naive.end(), naive.begin(), naive.end());
  }
  std::printf("earliest action: %.1f us against its deadline (negative would be early)\n", earliest / 1000.0);

  Duration drift = 0;
  {
    LiveExecutor executor;
    executor.send(macro_engine::StartCommand{macro({records::KeyUp{"a"}, records::Delay{5}}, 1000)});
    const auto times = executor.wait_for_batches(1000, 5000ms);
    // The last action began after 999 delays of 5 ms.
    drift = times[999] - (executor.last_start() + 999 * 5'000'000LL);
    std::printf("drift after 1000 actions of Delay 5: %.1f us\n", drift / 1000.0);
  }

  std::vector<Duration> stops;
  std::vector<Duration> wakes;
  {
    constexpr int kStops = 300;
    LiveExecutor executor;
    WakeProbe probe;
    for (int trial = 0; trial < kStops; ++trial) {
      const std::size_t before = executor.sink().batches().size();
      executor.send(macro_engine::StartCommand{macro({records::KeyDown{"a"}, records::Delay{100'000}}, 1)});
      executor.wait_for_batches(before + 1);
      std::this_thread::sleep_for(5ms);  // well inside the Delay's timed wait
      const Duration sent = now_ns();
      executor.send(macro_engine::StopCommand{});
      // The release is stamped when it is sent; looking for it later does not change the figure,
      // while looking at once would contend for the sink's lock with the release itself.
      const auto times = executor.wait_for_batches(before + 2, 2ms);
      stops.push_back(times[before + 1] - sent);
      wakes.push_back(probe.wake_latency());
    }
    std::printf("stop during a long Delay until keys released: p50 %.1f us, p99 %.1f us (%d stops)\n",
                percentile_us(stops, 0.5), percentile_us(stops, 0.99), kStops);
  }

  double cpu_percent = 0;
  {
    LiveExecutor executor;
    executor.send(macro_engine::StartCommand{macro({records::Delay{2000}, records::KeyUp{"a"}}, 1)});
    std::this_thread::sleep_for(1ms);
    const Duration cpu0 = executor.cpu().read();
    const Duration wall0 = now_ns();
    executor.wait_for_batches(1, 1900ms);
    const Duration cpu1 = executor.cpu().read();
    const Duration wall1 = now_ns();
    cpu_percent = 100.0 * double(cpu1 - cpu0) / double(wall1 - wall0);
    std::printf("executor cpu during a 2 s Delay: %.2f %% of wall time\n", cpu_percent);
  }

  const std::vector<Duration> timed = timed_wait_lateness();
  std::printf("primitives: 5 ms timed wait p99 late %.0f us, signalled wake-up p99 %.0f us\n",
              percentile_us(timed, 0.99), percentile_us(wakes, 0.99));
  std::printf("engine: p99 lateness %.0f us (naive %.0f us), drift %.0f us, stop p99 %.0f us, cpu %.2f %%\n",
              percentile_us(all_executor, 0.99), percentile_us(all_naive, 0.99), drift / 1000.0,
              percentile_us(stops, 0.99), cpu_percent);
  return 0;
}
