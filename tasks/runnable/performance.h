// Performance logging of runs. The storage module holds one process-wide performance logger that an
// outside observer may install; every measured run and every task processor hand it their measurements when
// one is installed, and skip the hand-over otherwise (no component of this system installs one). The
// `plx::perfstats` functions give the clock rates and the per-thread time snapshots the measurements are
// made of.
//
// Thread safety: every function from any thread; the installed logger is swapped under the atomic
// shared-pointer lock, the thread registry under its own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/mi/implementations.h"
#include "framework/mi/interfaces.h"
#include "platform/base/types.h"

namespace plx::perfstats {

struct thread_times {
  std::uint64_t creation = 0;  // 100-ns units since 1970-01-01
  std::uint64_t exit = 0;
  std::uint64_t kernel = 0;  // 100-ns units
  std::uint64_t user = 0;
};

struct thread_snapshot {
  std::optional<std::uint64_t> cycles;
  std::optional<thread_times> times;
  std::optional<std::uint64_t> third;  // carried over unchanged
};

// Computed once per process; NaN when the frequency is 0.
double get_qpc_frequency();
// "~MHz" of HKLM\HARDWARE\DESCRIPTION\System\CentralProcessor\0 × 1,000,000, once per process; NaN when the
// registry read fails.
double get_cpu_frequency_hz();
// Reads the value; throws plx::exceptions::error with the registry error.
double read_cpu_frequency_hz();

// The thread's current cycles and times, each falling back to `stored`'s part when its query fails.
thread_snapshot take_thread_snapshot(HANDLE thread, const thread_snapshot& stored);
thread_snapshot begin_thread_measurement();
thread_snapshot end_thread_measurement();

}  // namespace plx::perfstats

namespace plx::tasklib {

class performance_logger_ifc : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::tasklib::performance_logger_ifc";
  static constexpr unsigned interface_version = 4;

  // A task processor's worker after each task (an empty name from cancel_all).
  virtual void on_task_done(const std::string& task_name) = 0;
  // The storage module goes away.
  virtual void on_closing() = 0;
  // The end of a measured run: seconds of start (performance counter), wall and cycle time; the thread time
  // differences when both snapshots had them.
  virtual void on_run_measured(std::int32_t kind, const std::string& name, const void* origin_module,
                               const void* origin_object, double start_seconds, double wall_seconds,
                               double cycle_seconds, const std::optional<perfstats::thread_times>& difference) = 0;
};

class performance_logger_storage_module : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::tasklib::performance_logger_storage_module";
  static constexpr unsigned interface_version = 3;
  static void on_missing_instance();

  // A present logger is version-checked first (WrongIfcVersion; the installed one stays then).
  virtual void set_logger(std::shared_ptr<performance_logger_ifc> logger) = 0;
  virtual std::shared_ptr<performance_logger_ifc> get_logger() = 0;
};

inline constexpr unsigned performance_logger_storage_longevity = 201005;

// The storage module, created on first use; fatal "Task performance logger storage module already destroyed"
// once it is gone.
std::shared_ptr<performance_logger_storage_module> GetPerformanceLoggerStorage();

// False while the storage module holds no logger: a run asks this before it reaches the module, which every
// worker would otherwise acquire (and release) for each task that nobody measures.
bool performance_logger_may_be_installed() noexcept;

}  // namespace plx::tasklib
