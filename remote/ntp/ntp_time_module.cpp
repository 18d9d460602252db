/*
 * Keeps network time as a pair, a Unix time and the steady reading that belongs to it, and answers
 * queries by adding the steady time elapsed since. start_lock_ guards the current task, so that
 * requests join a running synchronisation; time_lock_ guards the pair. A synchronisation queries
 * the configured servers in turn, drops invalid samples, lets ChooseRecord pick one and publishes
 * it. A stored time of 0 means that none has succeeded yet, and a later failure leaves the
 * previous pair in use.
 */
#include "remote/ntp/ntp_time_module.h"

#include <ctime>
#include <mutex>
#include <vector>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/mi/module_wrapper.h"
#include "framework/settings/src/property/settings.h"
#include "platform/windows.h"
#include "remote/ntp/ntp_client.h"
#include "remote/ntp/time_samples.h"
#include "routing/client/client.h"
#include "tasks/cancel/this_task.h"
#include "tasks/processor/tasks_module.h"

namespace plx::ntp_time {

namespace {

constexpr const char* k_tag = "ntp_time";
constexpr const char* k_source = "3B7E90C4";
constexpr const wchar_t* k_hosts_path = L"pxdef://config/common/NtpHostNames";
constexpr const char* k_updated_event = "app.utils.ntpTime.updated";
constexpr std::int64_t k_first_valid_second = 1577836800;  // 2020-01-01 00:00:00 UTC
constexpr std::int64_t k_unix_epoch_filetime = 116444736000000000LL;
// The Windows codes of the module's failures.
constexpr int k_time_skew = 1398;              // ERROR_TIME_SKEW
constexpr int k_network_not_available = 5035;  // ERROR_NETWORK_NOT_AVAILABLE
constexpr int k_invalid_time = 1901;           // ERROR_INVALID_TIME

log::LogSite Site(int line) { return log::LogSite(k_tag, k_source, line); }

struct module_config {
  static constexpr unsigned longevity = detail::NtpTimeModule::longevity;
};

std::int64_t SystemNow() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) -
         k_unix_epoch_filetime;
}

// The first call only measures. With explicit lengths no terminator is counted, and empty text,
// for which Windows returns 0, gives an empty string.
std::string Ansi(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// "%x %X" of the instant as UTC calendar time.
std::string UtcText(std::int64_t unix_seconds) {
  const std::uint64_t ticks = static_cast<std::uint64_t>(unix_seconds * 10000000LL + k_unix_epoch_filetime);
  const FILETIME at{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME t{};
  if (!FileTimeToSystemTime(&at, &t)) return "?";
  std::tm calendar{};
  calendar.tm_year = t.wYear - 1900;
  calendar.tm_mon = t.wMonth - 1;
  calendar.tm_mday = t.wDay;
  calendar.tm_hour = t.wHour;
  calendar.tm_min = t.wMinute;
  calendar.tm_sec = t.wSecond;
  calendar.tm_wday = t.wDayOfWeek;
  char text[64] = {};
  return std::strftime(text, sizeof text, "%x %X", &calendar) ? text : "?";
}

}  // namespace

namespace detail {

// settings_module_ must stay declared before settings_, which takes its pointer from it. It is
// acquired only when the config brings no settings.
NtpTimeModule::NtpTimeModule(const NtpTimeConfig& config)
    : settings_module_(config.settings ? nullptr : settings::AcquireSettingsModule()),
      settings_(config.settings ? config.settings : settings_module_.get()),
      connectivity_(std::make_unique<NetworkConnectivity>()) {
  // The tracker's first query calls no callback: a module made online waits for a caller or an event.
  connectivity_->SetChangeCallback([this](nixo::connectivity_e level) { OnConnectivity(level); });
}

NtpTimeModule::~NtpTimeModule() {
  // No reaction may start a synchronisation once destruction began.
  connectivity_->SetChangeCallback(nullptr);
  {
    const std::lock_guard<threading::critical_section> guard(start_lock_);
    // The task works on this object, so it must end first. Waiting under start_lock_ keeps another
    // from being submitted meanwhile.
    if (current_) current_->wait_for(threading::infinite);
    DropCurrent();
  }
  // Only now, since a running Synchronization still asks the tracker for the connectivity.
  connectivity_.reset();
}

// Call with start_lock_ held and the task ended: the destructor waits for that, and synchronize
// tests is_ready.
void NtpTimeModule::DropCurrent() {
  if (!current_) return;
  (void)current_->get_typed()->get_stored_exception();
  current_.reset();
}

std::int64_t NtpTimeModule::get_time(bool synchronizeIfNeeded) {
  if (synchronized_time_.load() == 0) {
    if (!synchronizeIfNeeded) throw exceptions::error(k_time_skew, "Network time is not synchronized");
    const std::lock_guard<threading::critical_section> guard(start_lock_);
    // Checked again because another thread may have finished the first synchronisation while this
    // one waited for the lock. synchronize enters start_lock_ a second time on this thread, so the
    // lock has to be re-entrant.
    if (synchronized_time_.load() == 0) synchronize(false);
  }
  std::int64_t steady = 0;
  std::int64_t time = 0;
  {
    const std::shared_lock<std::shared_mutex> guard(time_lock_);
    steady = steady_at_sync_;
    time = synchronized_time_.load();
  }
  // Wide: a disabled module starts from whatever the local clock said.
  const __int128 now = static_cast<__int128>(time) * 100 + (SteadyNanoseconds() - steady);
  // 2026-01-01 is stored as 17672256000000000; 2.5 seconds later the sum has grown by 2500000000
  // ns and the method returns 17672256025000000.
  const __int128 seconds = now / 1000000000;
  if (seconds < k_first_valid_second || seconds > k_last_valid_unix_second) {
    throw exceptions::error(exceptions::error_formatted, k_time_skew, "Network time {} out of range",
                            static_cast<std::int64_t>(seconds));
  }
  return static_cast<std::int64_t>(now / 100);
}

std::int64_t NtpTimeModule::get_unix_time(bool synchronizeIfNeeded) {
  return get_time(synchronizeIfNeeded) / 10000000;
}

void NtpTimeModule::synchronize(bool asynchronous) {
  std::unique_lock<threading::critical_section> guard(start_lock_);
  // This copy is the one waited for after unlocking, as another thread may have replaced current_
  // by then.
  std::optional<tasklib::task<void>> task = current_;
  if (!task || task->is_ready()) {
    DropCurrent();
    current_ = tasklib::submit(tasks_, tasklib::GetTaskProcessor(),
                               "plx::ntp_time::detail::NtpTimeModule::synchronize", [this] { Synchronization(); });
    task = current_;
  }
  // Waiting without the lock lets other callers join the same task. get_time, however, keeps its
  // own hold on the lock around this call.
  guard.unlock();
  // An asynchronous request's failure is nobody's to see: DropCurrent marks it when the task is replaced.
  if (asynchronous) return;
  task->get();
}

void NtpTimeModule::OnConnectivity(nixo::connectivity_e level) {
  if (synchronized_time_.load() != 0 || level != nixo::k_internet_connectivity) return;
  // Never waits: whoever holds the lock is starting or joining a synchronisation already.
  std::unique_lock<threading::critical_section> guard(start_lock_, std::try_to_lock);
  if (!guard) return;
  try {
    synchronize(true);
  } catch (const exceptions::error& e) {
    log::Error(Site(__LINE__), e, "Network time synchronization could not start");
  }
}

void NtpTimeModule::Synchronization() {
  if (connectivity_->Overall() != nixo::k_internet_connectivity) {
    throw exceptions::error(k_network_not_available, "No Internet connectivity");
  }
  std::wstring hosts;
  settings_->GetPropertyOrDefaultString(k_hosts_path, &hosts);
  // With no host wanted, the local clock is read once and then advanced by the steady clock, so
  // later changes to it are not followed. This path sends no event.
  if (hosts.empty() || hosts == L"none") {
    {
      const std::unique_lock<std::shared_mutex> guard(time_lock_);
      synchronized_time_.store(SystemNow());
      steady_at_sync_ = SteadyNanoseconds();
    }
    log::Info(Site(__LINE__), "NTP synchronization disabled");
    return;
  }
  const std::vector<std::wstring> names = SplitNtpHostNames(hosts);
  std::vector<NtpRecord> records;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Outside the try, so that a cancellation ends the loop rather than counting as a failed
    // server.
    tasklib::this_task::throw_if_cancelled();
    try {
      NtpRecord record;
      {
        NtpClient client(Ansi(names[i]));
        record.exchange = client.Query();
      }
      record.anchor = SteadyNanoseconds();
      records.push_back(record);
    } catch (const exceptions::error& e) {
      // Only a failure of the last server with nothing collected before it ends the task. Of three
      // servers one answer is enough; the other two failures are logged.
      if (i + 1 == names.size() && records.empty()) throw;
      log::Warning(Site(__LINE__), e, "NTP server failed");
    }
  }
  // Remembered before the filter, so that an empty host list and a list of invalid answers give
  // different errors; if all servers failed, the loop has already thrown.
  const bool collected = !records.empty();
  std::erase_if(records, [](NtpRecord& record) {
    const NtpSample sample = ComputeSample(record.exchange);
    record.sample_time = sample.time;
    return !sample.valid;
  });
  if (!collected) throw exceptions::error(k_invalid_time, "No NTP server configured");
  if (records.empty()) throw exceptions::error(k_time_skew, "No valid NTP time");
  const NtpRecord& chosen = records[ChooseRecord(records)];
  {
    // get_time first tests synchronized_time_ without this lock but then has to take it for the
    // pair, and so cannot combine the new time with the old steady reading.
    const std::unique_lock<std::shared_mutex> guard(time_lock_);
    synchronized_time_.store(chosen.sample_time);
    steady_at_sync_ = chosen.anchor;
  }
  const std::int64_t seconds = chosen.sample_time / 10000000;
  log::Info(Site(__LINE__), "synchronized to NTP time {} ({})", seconds, UtcText(seconds));
  // The time is already published, so a failed broadcast is logged and does not fail the
  // synchronisation.
  try {
    event_routing::Broadcast(k_updated_event, event_routing::MakeStringData(""), {});
  } catch (const exceptions::error& e) {
    log::Error(Site(__LINE__), e, "Failed to broadcast {}", k_updated_event);
  }
}

}  // namespace detail

namespace detail {

std::shared_ptr<INtpTimeModule> AcquireNtpTimeModule() {
  return mi::ModuleWrapper<NtpTimeModule, INtpTimeModule, module_config>::Acquire();
}

}  // namespace detail

}  // namespace plx::ntp_time
