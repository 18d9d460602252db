#include "tasks/runnable/runnable.h"

#include <cxxabi.h>

#include <typeinfo>
#include <utility>

#include "base/lifetime/exit_actions.h"
#include "base/log/front_end.h"
#include "platform/objects/handles.h"
#include "platform/processes/threads/thread_samples.h"
#include "platform/processes/threads/threads.h"
#include "platform/machine/time/time.h"
#include "tasks/runnable/performance.h"

namespace plx::tasklib {

namespace {

// Serialises the logging of escaped exceptions across all runnables; never destroyed, so that it outlives
// every runnable.
std::mutex& exception_logging_lock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::uint64_t filetime_value(const FILETIME& f) {
  return (static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
}

// The measurement of one run for the performance logger.
class run_measurement {
 public:
  // Without an installed logger nobody would receive the measurement: it is not taken.
  run_measurement() {
    if (lifetime::impl::exit_actions_started.load() || !logger_installed()) return;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    start_counter_ = now.QuadPart;
    start_snapshot_ = perfstats::begin_thread_measurement();
    active_ = true;
    get_frequencies();
  }

  // Hands the measurement to the installed logger, once.
  void finish(const runnable& unit, bool prepared) noexcept {
    if (!active_) return;
    active_ = false;
    try {
      const perfstats::thread_snapshot end = perfstats::end_thread_measurement();
      if (!prepared || lifetime::impl::exit_actions_started.load()) return;
      const std::string name = unit.name();
      if (name == "@task queue") return;
      const std::shared_ptr<performance_logger_ifc> logger = GetPerformanceLoggerStorage()->get_logger();
      if (!logger) return;
      LARGE_INTEGER now{};
      QueryPerformanceCounter(&now);
      const double frequency = perfstats::get_qpc_frequency();
      std::optional<perfstats::thread_times> difference;
      if (start_snapshot_.times && end.times) {
        difference = perfstats::thread_times{end.times->creation, end.times->exit,
                                             end.times->kernel - start_snapshot_.times->kernel,
                                             end.times->user - start_snapshot_.times->user};
      }
      double cycles = 0;
      if (start_snapshot_.cycles && end.cycles) {
        cycles = static_cast<double>(*end.cycles - *start_snapshot_.cycles) / perfstats::get_cpu_frequency_hz();
      }
      logger->on_run_measured(static_cast<std::int32_t>(unit.kind()), name, mi::ThisModuleAddress(), &unit,
                              static_cast<double>(start_counter_) / frequency,
                              static_cast<double>(now.QuadPart - start_counter_) / frequency, cycles, difference);
    } catch (const std::exception& e) {
      log::Error(log::LogSite("tasks", "34566DB9", 63), e, "Error while stopping log_performance_wrapper");
    }
  }

 private:
  static bool logger_installed() noexcept {
    if (!performance_logger_may_be_installed()) return false;
    try {
      return GetPerformanceLoggerStorage()->get_logger() != nullptr;
    } catch (const std::exception&) {
      return false;
    }
  }

  static void get_frequencies() {
    perfstats::get_qpc_frequency();
    perfstats::get_cpu_frequency_hz();
  }

  bool active_ = false;
  std::int64_t start_counter_ = 0;
  perfstats::thread_snapshot start_snapshot_;
};

}  // namespace

const char* kind_text(std::int32_t kind) noexcept {
  switch (kind) {
    case 0: return "Unspecified runnable";
    case 1: return "thread";
    case 2: return "task";
    default: return "Unknown runnable";
  }
}

run_sample run_sample::take() noexcept {
  run_sample sample;
  FILETIME kernel{}, user{};
  // One clock read serves both the elapsed time and the thread times' tick cache.
  LONGLONG steady = 0;
  const bool times = plx_sample_calling_thread_times(&kernel, &user, &steady);
  sample.steady_ns = steady;
  if (times) {
    sample.kernel_time = filetime_value(kernel);
    sample.user_time = filetime_value(user);
  }
  return sample;
}

runnable::runnable(runnable_kind kind, std::string name, std::shared_ptr<ended_state_ifc> ended_state)
    : kind_(kind), name_(std::move(name)), ended_state_(std::move(ended_state)) {
  exception_logging_lock();
}

runnable::~runnable() {
  if (!stored_exception_ || observed_.load()) return;
  const std::string name = name_;
  const char* kind = kind_text(static_cast<std::int32_t>(kind_));
  try {
    std::rethrow_exception(stored_exception_);
  } catch (const canceled_exception&) {
  } catch (const std::exception& e) {
    if (name.empty()) {
      log::Error(log::LogSite("tasks", "20492AAD", 304), e, "Unnamed {}: failed without a caller check.", kind);
    } else {
      log::Error(log::LogSite("tasks", "20492AAD", 302), e, "{} {}: failed without a caller check.", kind, name);
    }
  } catch (...) {
    // Neither a standard exception nor a cancellation: reported without a description.
    log::Error(log::LogSite("tasks", "20492AAD", 306), "{} {}: failed with unknown exception without a caller check.",
               kind, name);
  }
}

std::string runnable::name() const {
  const std::lock_guard<std::mutex> guard(name_lock_);
  return name_;
}

void runnable::set_name(std::string name) {
  const std::lock_guard<std::mutex> guard(name_lock_);
  name_ = std::move(name);
}

void runnable::ensure_name() {
  const std::lock_guard<std::mutex> guard(name_lock_);
  if (!name_.empty()) return;
  int status = 0;
  const char* mangled = typeid(*this).name();
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  name_ = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
}

void runnable::run(bool standalone) {
  if (run_once_.exchange(1) == 1) return;
  std::shared_ptr<runnable> self;
  try {
    ensure_name();
    self = shared_from_this();
  } catch (...) {
    store_exception(std::current_exception());
  }
  keep_alive_.store(nullptr);
  try {
    on_before_run();
  } catch (...) {
    store_exception(std::current_exception());
  }
  running_.store(1);
  {
    run_measurement measurement;
    bool prepared = false;
    std::shared_ptr<keep_registered> cookie;
    try {
      cookie = prepare();
      prepared = true;
      const run_sample start = run_sample::take();
      bool body_failed = false;
      try {
        do_run();
      } catch (abi::__forced_unwind&) {
        throw;
      } catch (...) {
        body_failed = true;
        store_exception(std::current_exception());
      }
      after_body();
      // A failed body counts no run.
      if (!body_failed) add_run_statistics(start, run_sample::take());
    } catch (abi::__forced_unwind&) {
      running_.store(0);
      throw;
    } catch (...) {
      store_exception(std::current_exception());
    }
    cookie.reset();
    measurement.finish(*this, prepared);
  }
  running_.store(0);
  try {
    on_after_run(self);
  } catch (...) {
    store_exception(std::current_exception());
  }
  if (standalone) ended_state_->signal();
}

void runnable::on_before_run() { set_started(); }

void runnable::on_after_run(const std::shared_ptr<runnable>&) {}

std::shared_ptr<keep_registered> runnable::prepare() { return nullptr; }

void runnable::store_exception(std::exception_ptr exception) {
  {
    const std::lock_guard<std::mutex> guard(exception_lock_);
    if (!stored_exception_) stored_exception_ = exception;
  }
  try {
    const std::lock_guard<std::mutex> guard(exception_logging_lock());
    const char* kind = kind_text(static_cast<std::int32_t>(kind_));
    try {
      std::rethrow_exception(exception);
    } catch (const canceled_exception&) {
    } catch (const std::exception& e) {
      log::Info(log::LogSite("tasks", "20492AAD", 270), e, "{} '{}' failed.", kind, name());
    } catch (...) {
      log::Info(log::LogSite("tasks", "20492AAD", 274), "{} '{}' failed with unknown exception.", kind, name());
    }
  } catch (...) {
  }
}

std::exception_ptr runnable::get_stored_exception() {
  const std::lock_guard<std::mutex> guard(exception_lock_);
  if (stored_exception_) observed_.store(1);
  return stored_exception_;
}

bool runnable::has_stored_exception() const {
  const std::lock_guard<std::mutex> guard(exception_lock_);
  return stored_exception_ != nullptr;
}

run_statistics runnable::get_run_statistics() const {
  const std::lock_guard<std::mutex> guard(statistics_lock_);
  return statistics_;
}

void runnable::set_run_statistics(const run_statistics& statistics) {
  const std::lock_guard<std::mutex> guard(statistics_lock_);
  statistics_ = statistics;
}

void runnable::add_run_statistics(const run_sample& start, const run_sample& end) {
  const std::lock_guard<std::mutex> guard(statistics_lock_);
  ++statistics_.runs;
  statistics_.kernel_time += end.kernel_time - start.kernel_time;
  statistics_.user_time += end.user_time - start.user_time;
  statistics_.elapsed_ns += static_cast<std::uint64_t>(end.steady_ns - start.steady_ns);
}

void detail::log_exception(const std::exception& exception) noexcept {
  log::LogException(log::GetLogModule(), log::LogSite("tasks", "19C4D9F3", 21), exception, "");
}

shared_handle make_shared_handle(HANDLE handle) {
  if (!handle) return nullptr;
  return shared_handle(handle, [](void* h) { CloseHandle(h); });
}

}  // namespace plx::tasklib
