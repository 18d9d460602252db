// The partner tracking module: reports an installation's conversions to the partner's conversion endpoint
// (docs/formats/partner-reports.md): the install, the uninstall and the installation's survival after the
// day counts of the "Tracking" settings, each a POST whose query carries the psh value the setup was started
// with and the conversion type. The engine's copy is a process-wide module; its destruction cancels every
// report task (scheduled ones are dropped) and waits for them.
//
// Threading: any thread. SendInstallEvent and SendUninstallEvent block their caller; the asynchronous forms
// and the survival reports run on task-library threads. The psh value is set before a report starts.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "framework/mi/implementations.h"
#include "framework/mi/interfaces.h"
#include "offers/tracking/tracking_base.h"

namespace plx::settings {
class ISettings;
}  // namespace plx::settings

namespace plx::tracking {

class ITrackingBaseModule : public mi::IModule {
 public:
  virtual void StartSurvivedReportAsync() = 0;
  virtual void SendInstallEvent() = 0;
  virtual void SendUninstallEvent() = 0;
  virtual void SendInstallEventAsync() = 0;
  virtual void SendUninstallEventAsync() = 0;
};

class IIronSourceModule : public ITrackingBaseModule {
 public:
  static constexpr const char* type_name = "plx::tracking::IIronSourceModule";
  static constexpr unsigned interface_version = 2;

  // The psh text (UTF-8) that the reports carry.
  virtual void SetPsh(const std::string& psh) = 0;
};

namespace detail {

class IronSourceModule final : public mi::Module<IIronSourceModule>, public TrackingBase {
 public:
  static constexpr unsigned longevity = 201017;
  // The install report's wait for the partner's answer (the statistics' time-out).
  static constexpr std::int64_t kInstallAnswerSeconds = 60;

  // `settings` (not owned, outliving the module): where the "Tracking" settings and the install time are
  // read and written; null: the process's settings module.
  explicit IronSourceModule(settings::ISettings* settings = nullptr);
  ~IronSourceModule() override;

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "plx::tracking::detail::IronSourceModule"; }

  void SetPsh(const std::string& psh) override;
  void StartSurvivedReportAsync() override;
  void SendInstallEvent() override;
  void SendUninstallEvent() override;
  void SendInstallEventAsync() override;
  void SendUninstallEventAsync() override;

  const std::wstring& base_url() const { return base_url_; }

 private:
  std::string Psh() const;
  EventParams Params(const std::string& conv_type) const;
  void SendConversion(const char* conv_type, const char* what, std::chrono::milliseconds answer_limit);
  // The scheduling pass of the survival reports and one report.
  void StartSurvivedReport();
  void SurvivedReport(const std::string& name, std::int64_t due);

  settings::ISettings* settings_;
  std::wstring base_url_;
  mutable std::mutex lock_;
  std::string psh_;
};

}  // namespace detail

namespace iron_source {
// The engine's module through its interface.
std::shared_ptr<IIronSourceModule> AcquireIronSourceModule();
}  // namespace iron_source

}  // namespace plx::tracking
