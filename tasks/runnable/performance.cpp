#include "tasks/runnable/performance.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "base/lifetime/singleton.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/mi/module_interface.h"
#include "framework/mi/module_wrapper.h"
#include "platform/objects/handles.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/processes/threads/threads.h"
#include "platform/machine/time/time.h"
#include "tasks/threading/atomic_shared_ptr.h"

namespace plx::perfstats {

namespace {

constexpr std::uint64_t filetime_1970 = 116444736000000000ULL;

std::uint64_t value_of(const FILETIME& f) {
  return (static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
}

struct thread_entry {
  thread_snapshot snapshot;
  unsigned use_count = 0;
};

struct ThreadStats {
  std::mutex lock;
  std::unordered_map<DWORD, thread_entry> threads;
};

using thread_stats = lifetime::basic_singleton<ThreadStats, lifetime::const_longevity_traits<10>>;

ThreadStats* stats_or_null() {
  try {
    return &thread_stats::instance();
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

double get_qpc_frequency() {
  static const double frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return f.QuadPart == 0 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(f.QuadPart);
  }();
  return frequency;
}

double read_cpu_frequency_hz() {
  DWORD mhz = 0;
  DWORD size = sizeof(mhz);
  const LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                                      L"~MHz", RRF_RT_REG_DWORD, nullptr, &mhz, &size);
  if (status != ERROR_SUCCESS) throw exceptions::error(static_cast<int>(status), "Cannot read the processor clock");
  return static_cast<double>(mhz) * 1000000.0;
}

double get_cpu_frequency_hz() {
  static const double frequency = [] {
    try {
      return read_cpu_frequency_hz();
    } catch (const exceptions::error&) {
      return std::numeric_limits<double>::quiet_NaN();
    }
  }();
  return frequency;
}

thread_snapshot take_thread_snapshot(HANDLE thread, const thread_snapshot& stored) {
  thread_snapshot result = stored;
  // The machine has no cycle counter per thread: the cycles part keeps what was stored.
  FILETIME creation{}, exit{}, kernel{}, user{};
  if (GetThreadTimes(thread, &creation, &exit, &kernel, &user)) {
    const auto since_1970 = [](std::uint64_t t) { return t >= filetime_1970 ? t - filetime_1970 : 0; };
    result.times = thread_times{since_1970(value_of(creation)), value_of(exit) ? since_1970(value_of(exit)) : 0,
                                value_of(kernel), value_of(user)};
  }
  return result;
}

thread_snapshot begin_thread_measurement() {
  thread_snapshot stored;
  if (ThreadStats* stats = stats_or_null()) {
    const std::lock_guard<std::mutex> guard(stats->lock);
    thread_entry& entry = stats->threads[GetCurrentThreadId()];
    ++entry.use_count;
    stored = entry.snapshot;
  }
  return take_thread_snapshot(GetCurrentThread(), stored);
}

thread_snapshot end_thread_measurement() {
  thread_snapshot stored;
  if (ThreadStats* stats = stats_or_null()) {
    const std::lock_guard<std::mutex> guard(stats->lock);
    const auto found = stats->threads.find(GetCurrentThreadId());
    if (found != stats->threads.end()) {
      stored = found->second.snapshot;
      if (--found->second.use_count == 0) stats->threads.erase(found);
    }
  }
  return take_thread_snapshot(GetCurrentThread(), stored);
}

}  // namespace plx::perfstats

namespace plx::tasklib {

namespace performance_logger {

namespace {
// Mirrors whether the storage module holds a logger; written under `installing`, together with the logger.
std::atomic<bool> logger_held{false};
std::mutex installing;
}  // namespace

class performance_logger_storage_module_impl final : public mi::Module<performance_logger_storage_module> {
 public:
  static constexpr const char* type_name = "plx::tasklib::performance_logger::performance_logger_storage_module_impl";

  ~performance_logger_storage_module_impl() override {
    log::Debug(log::LogSite("tasklib", "85584B21", 36),
               "plx::tasklib::performance_logger::performance_logger_storage_module_impl::~performance_logger_"
               "storage_module_impl");
    if (const auto logger = logger_.load()) logger->on_closing();
    replace(nullptr);
  }

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  void set_logger(std::shared_ptr<performance_logger_ifc> logger) override {
    if (logger) {
      mi::CheckInterfaceBaseVersion(*logger);
      mi::CheckInterfaceVersion(*logger, performance_logger_ifc::type_name, performance_logger_ifc::interface_version);
    }
    replace(std::move(logger));
  }
  std::shared_ptr<performance_logger_ifc> get_logger() override { return logger_.load(); }

 private:
  // The previous logger is released after the lock: its destructor may install another.
  void replace(std::shared_ptr<performance_logger_ifc> logger) {
    std::shared_ptr<performance_logger_ifc> previous;
    const std::lock_guard<std::mutex> guard(installing);
    previous = logger_.load();
    logger_held.store(logger != nullptr);
    logger_.store(std::move(logger));
  }

  atomic_shared_ptr<performance_logger_ifc> logger_;
};

struct storage_config {
  static constexpr unsigned longevity = performance_logger_storage_longevity;
};

std::shared_ptr<performance_logger_storage_module> create_storage() {
  return mi::ModuleWrapper<performance_logger_storage_module_impl, performance_logger_storage_module,
                           storage_config>::Acquire();
}

}  // namespace performance_logger

void performance_logger_storage_module::on_missing_instance() {
  throw exceptions::fatal("Task performance logger storage module already destroyed");
}

bool performance_logger_may_be_installed() noexcept { return performance_logger::logger_held.load(); }

std::shared_ptr<performance_logger_storage_module> GetPerformanceLoggerStorage() {
  return mi::ModuleInterface<performance_logger_storage_module, &performance_logger::create_storage>().Acquire();
}

}  // namespace plx::tasklib
