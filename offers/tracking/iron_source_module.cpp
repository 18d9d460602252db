// The partner tracking module (see iron_source_module.h).
#include "offers/tracking/iron_source_module.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

#include "framework/mi/module_wrapper.h"
#include "framework/settings/src/property/settings.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "tasks/cancel/this_task.h"
#include "tasks/processor/scheduling/scheduling_params.h"
#include "tasks/processor/scheduling/task_scheduler.h"
#include "tasks/processor/tasks_module.h"

namespace plx::tracking {

namespace {

const log::LogSite kSite("ppi_iron", "2E9B5C70", __LINE__);

// The partner's conversion endpoint when config.def names none.
constexpr const wchar_t* kBuiltInBaseUrl = L"https://conversions.partner.test";
constexpr const wchar_t* kBaseUrlPath = L"pxdef://config/Tracking/irsBaseUrl";
constexpr const wchar_t* kReportPath = L"pxdef://config/Tracking/irsReport";
constexpr const wchar_t* kLastReportPath = L"pxcfg://settings/Tracking/irsLastReport";
constexpr const wchar_t* kInstallTimePath = L"pxcfg://settings/Common/InstallTime";
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kFiletimeEpoch = 116444736000000000;  // 1970-01-01 in 100-ns units since 1601

class SettingsSource {
 public:
  explicit SettingsSource(settings::ISettings* given) : settings_(given) {
    if (!settings_) {
      module_ = settings::AcquireSettingsModule();
      settings_ = module_.get();
    }
  }
  std::wstring Text(const wchar_t* path, const std::wstring& fallback) const {
    std::wstring value;
    return settings_ && settings_->GetPropertyOrDefaultString(settings::PropertyPath(path), &value) == 0 ? value
                                                                                                         : fallback;
  }
  std::int64_t Int64(const wchar_t* path) const {
    std::int64_t value = 0;
    return settings_ && settings_->GetPropertyOrDefaultInt64(settings::PropertyPath(path), &value) == 0 ? value : 0;
  }
  void SetInt64(const wchar_t* path, std::int64_t value) const {
    if (!settings_) throw std::runtime_error("no settings to write");
    if (const std::int32_t error = settings_->SetPropertyInt64(settings::PropertyPath(path), value); error != 0) {
      throw std::runtime_error("the settings refused the write, error " + std::to_string(error));
    }
  }

 private:
  std::shared_ptr<settings::ISettingsModule> module_;
  settings::ISettings* settings_;
};

std::int64_t NowSeconds() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::int64_t ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
                                                       now.dwLowDateTime);
  return (ticks - kFiletimeEpoch) / 10000000;
}

bool IsSuccess(int status) { return status >= 200 && status < 300; }

// The day count of an item as std::stoi reads it: std::invalid_argument or std::out_of_range otherwise.
std::int64_t DayCount(const std::string& item) { return std::stoi(item); }

std::vector<std::string> SplitItems(const std::string& text) {
  std::vector<std::string> items;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find(';', at);
    items.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return items;
}

}  // namespace

namespace detail {

IronSourceModule::IronSourceModule(settings::ISettings* settings) : settings_(settings) {
  try {
    base_url_ = SettingsSource(settings_).Text(kBaseUrlPath, kBuiltInBaseUrl);
  } catch (const std::exception& e) {
    log::Warning(kSite, e, "The partner's base url is not readable; the built-in one applies.");
    base_url_ = kBuiltInBaseUrl;
  }
  log::Debug(kSite, L"Base url:'{}'", base_url_);
}

IronSourceModule::~IronSourceModule() { CloseTasks(); }

void IronSourceModule::SetPsh(const std::string& psh) {
  const std::lock_guard<std::mutex> guard(lock_);
  psh_ = psh;
}

std::string IronSourceModule::Psh() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return psh_;
}

EventParams IronSourceModule::Params(const std::string& conv_type) const {
  EventParams params;
  params.query = {{"psh", Psh()}, {"conv_type", conv_type}};
  return params;
}

void IronSourceModule::SendConversion(const char* conv_type, const char* what, std::chrono::milliseconds answer_limit) {
  try {
    const int status = SendEvent(kSite, base_url_, Params(conv_type), 1, answer_limit);
    if (!IsSuccess(status)) log::Warning(kSite, "Sending {} event failed with HTTP status - {}", what, status);
  } catch (const std::exception& e) {
    log::Warning(kSite, "Sending {} event failed - {}", what, e.what());
  }
}

void IronSourceModule::SendInstallEvent() {
  // The installation waits for this answer: the statistics' bound, not the HTTP client's hour.
  SendConversion("install", "install", std::chrono::seconds(kInstallAnswerSeconds));
}

void IronSourceModule::SendUninstallEvent() { SendConversion("uninstall", "uninstall", std::chrono::milliseconds(0)); }

void IronSourceModule::SendInstallEventAsync() {
  tasklib::submit(*tasks_, tasklib::GetTaskProcessor(), "plx::tracking::detail::IronSourceModule::SendInstallEventAsync",
                  [this] { SendInstallEvent(); });
}

void IronSourceModule::SendUninstallEventAsync() {
  tasklib::submit(*tasks_, tasklib::GetTaskProcessor(),
                  "plx::tracking::detail::IronSourceModule::SendUninstallEventAsync", [this] { SendUninstallEvent(); });
}

void IronSourceModule::StartSurvivedReportAsync() {
  try {
    tasklib::submit(*tasks_, tasklib::GetTaskProcessor(),
                    "plx::tracking::detail::IronSourceModule::StartSurvivedReportAsync", [this] { StartSurvivedReport(); });
  } catch (const std::exception& e) {
    log::Warning(kSite, "Starting asynchronous survived report failed - {}", e.what());
  }
}

void IronSourceModule::StartSurvivedReport() {
  const std::string psh = Psh();
  if (psh.empty()) return;
  log::Debug(kSite, "Psh is presented:'{}'", psh);
  const SettingsSource source(settings_);
  const std::int64_t install_time = source.Int64(kInstallTimePath);
  if (install_time <= 0) {
    // An installation of unknown age is never reported as having survived.
    log::Warning(kSite, "No install time is recorded; no survived report is scheduled.");
    return;
  }
  const std::int64_t now = NowSeconds();
  const std::string report = platform::to_utf8(source.Text(kReportPath, L"1;30"));
  log::Debug(kSite, "Report:'{}'", report);
  struct Entry {
    std::string name;
    std::int64_t due;
  };
  std::vector<Entry> entries;
  for (const std::string& item : SplitItems(report)) entries.push_back({item, install_time + DayCount(item) * kDay});
  const std::int64_t last = source.Int64(kLastReportPath);
  for (const Entry& entry : entries) {
    if (last >= entry.due) {
      log::Debug(kSite, "Tracking report({}) already reported at :{}", entry.name, entry.due);
      continue;
    }
    const std::int64_t delay = std::max<std::int64_t>(entry.due - now, 0);
    auto task = tasklib::make_task("plx::tracking::detail::IronSourceModule::StartSurvivedReport",
                                   [this, name = entry.name, due = entry.due] { SurvivedReport(name, due); });
    task->set_container(tasks_->get_low_level());
    const auto due_filetime = static_cast<std::uint64_t>((now + delay) * 10000000 + kFiletimeEpoch);
    tasklib::GetTaskScheduler()->schedule_single(task, tasklib::GetTaskProcessor(),
                                                 std::make_shared<tasklib::system_time_point_params>(due_filetime), true);
    log::Debug(kSite, "Tracking report scheduled({}) in :{}", entry.name, entry.due - now);
    tasklib::this_task::sleep_for(threading::timeout_from_seconds(1));
  }
}

void IronSourceModule::SurvivedReport(const std::string& name, std::int64_t due) {
  tasklib::this_task::throw_if_cancelled();
  try {
    const std::string conv_type = "survived" + name + "d";
    if (!IsSuccess(SendEvent(kSite, base_url_, Params(conv_type), 7))) return;
    tasklib::this_task::throw_if_cancelled();
    if (!IsSuccess(SendEvent(kSite, base_url_, Params(conv_type), 7))) return;
    const SettingsSource source(settings_);
    if (due > source.Int64(kLastReportPath)) {
      source.SetInt64(kLastReportPath, due);
      log::Debug(kSite, "LastReport({}):{}", conv_type, due);
    }
  } catch (const std::exception& e) {
    log::Warning(kSite, "Survived report failed - {}", e.what());
  }
}

namespace {
struct ModuleConfig {
  static constexpr unsigned longevity = IronSourceModule::longevity;
};
}  // namespace

}  // namespace detail

namespace iron_source {
std::shared_ptr<IIronSourceModule> AcquireIronSourceModule() {
  return mi::ModuleWrapper<detail::IronSourceModule, IIronSourceModule, detail::ModuleConfig>::Acquire();
}
}  // namespace iron_source

}  // namespace plx::tracking
