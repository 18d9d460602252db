// The stall watchdog of the task processors: runs under the processor's lock when a normal task queues
// behind others while the policy allows no further worker.
#include <atomic>
#include <mutex>

#include "base/diagnostics/reports.h"
#include "base/log/front_end.h"
#include "platform/machine/system_info/system_info.h"
#include "tasks/processor/workers/task_processor.h"

namespace plx::tasklib {

namespace detail {

namespace {

std::uint64_t value_of(const FILETIME& f) { return (static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime; }

bool system_cpu_times(cpu_times& out) {
  FILETIME idle{}, kernel{}, user{};
  if (!GetSystemTimes(&idle, &kernel, &user)) return false;
  out = {value_of(idle), value_of(kernel), value_of(user)};
  return true;
}

const threading::duration sample_interval = threading::timeout_from_seconds(30);

// The process-wide load sampler. Its first sample is taken when the task library starts (or when a new
// source is set), so that the first check already measures the load since then.
struct cpu_sampler {
  std::mutex lock;
  std::function<bool(cpu_times&)> source = system_cpu_times;
  std::int64_t next_sample = 0;
  std::int64_t previous_time = 0;
  cpu_times previous;
  double idle_fraction = 0.0;

  void start_no_lock(std::int64_t now) {
    previous = {};
    source(previous);
    previous_time = now;
    next_sample = now;
    idle_fraction = 0.0;
  }

  // The idle fraction, sampled at most once per interval.
  double current(std::int64_t now) {
    const std::lock_guard<std::mutex> guard(lock);
    if (now < next_sample) return idle_fraction;
    cpu_times sample;
    if (!source(sample)) return idle_fraction;
    const std::uint64_t busy = (sample.kernel - previous.kernel) + (sample.user - previous.user);
    idle_fraction = busy == 0 ? 0.0 : static_cast<double>(sample.idle - previous.idle) / static_cast<double>(busy);
    previous = sample;
    previous_time = now;
    next_sample = (threading::universal_timeout(now) + sample_interval).ticks();
    return idle_fraction;
  }
};

cpu_sampler& sampler() {
  static auto* s = new cpu_sampler;
  return *s;
}

std::once_flag no_thread_reported;
std::once_flag not_extracting_reported;
std::atomic<bool> stall_reported{false};

void report(const std::string& processor, const char* what) {
  const std::string text = "task_processor (" + processor + "): " + what + ".";
  exceptions::dump::raise_report(text.c_str(), exceptions::dump::kind::standard);
}

bool later_than(std::int64_t now, std::int64_t base, threading::duration limit) {
  const threading::universal_timeout deadline = threading::universal_timeout(base) + limit;
  return !deadline.is_never() && now > deadline.ticks();
}

}  // namespace

void start_cpu_sampler() {
  cpu_sampler& s = sampler();
  const std::lock_guard<std::mutex> guard(s.lock);
  s.start_no_lock(threading::unbiased_now());
}

void set_cpu_times_source(std::function<bool(cpu_times&)> source) {
  cpu_sampler& s = sampler();
  const std::lock_guard<std::mutex> guard(s.lock);
  s.source = source ? std::move(source) : system_cpu_times;
  s.start_no_lock(threading::unbiased_now());
}

}  // namespace detail

std::int64_t task_processor::quiet_until(std::int64_t last_activity) noexcept {
  return (threading::universal_timeout(last_activity) + threading::timeout_from_seconds(180)).ticks();
}

bool task_processor::check_processor_state_no_lock(std::int64_t now) {
  // Most calls come from a processor active within the last minutes: nothing to check, nothing to log.
  if (closing_.load() || queued_no_lock() == 0 || now <= quiet_until_) return false;
  bool create = false;
  log::Debug(log::LogSite("tasks", "56313FDB", 347), "Check task processor state started for {}", name_);
  try {
    const auto run = [&] {
      if (closing_.load() || queued_no_lock() == 0) return;
      if (now <= quiet_until_) return;
      if (detail::sampler().current(now) < 0.05) return;  // the machine is more than 95 % busy
      const entry& front = *top_no_lock();
      const bool all_busy =
          busy_since_ != 0 && detail::later_than(now, std::max(front.enqueued, busy_since_), policy_->max_busy_time());
      if (!all_busy && !detail::later_than(now, front.enqueued, policy_->max_task_wait())) return;
      if (threads_.empty() && pending_creations_.load() == 0) {
        std::call_once(detail::no_thread_reported, [&] { detail::report(name_, "no processor thread is created and running"); });
        create = true;
        return;
      }
      if (static_cast<int>(idle_.size()) > extracting_.load()) {
        std::call_once(detail::not_extracting_reported, [&] { detail::report(name_, "waiting threads do not extract tasks"); });
        for (const DWORD id : idle_) {
          if (const auto t = thread_register::find(id)) t->wake();
        }
        idle_.clear();
        return;
      }
      if (pending_creations_.load() != 0) return;
      if (!detail::stall_reported.exchange(true)) {
        detail::report(name_, all_busy ? "all threads are busy for long time" : "task not processed for long time");
      }
      if (!detail::later_than(now, last_forced_creation_, threading::timeout_from_seconds(60)) &&
          now != (threading::universal_timeout(last_forced_creation_) + threading::timeout_from_seconds(60)).ticks()) {
        create = false;
        return;
      }
      last_forced_creation_ = now;
      create = true;
    };
    run();
  } catch (const std::exception& e) {
    log::Error(log::LogSite("tasks", "56313FDB", 407), e, "plx::tasklib::task_processor::CheckProcessorState_NoLock");
  }
  log::Debug(log::LogSite("tasks", "56313FDB", 409), "Check task processor state ended");
  return create;
}

}  // namespace plx::tasklib
