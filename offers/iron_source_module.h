// The partner tracking module: the partner conversion service's reports of an installation and an
// uninstallation, carrying the psh text the setup was started with. Until the partner service's client is
// built, the reports are kept, in order, in the module for whoever inspects the run.
//
// Threading: any thread; the module locks its psh text and its reports.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/mi/implementations.h"
#include "framework/mi/interfaces.h"

namespace plx::tracking {

class IIronSourceModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::tracking::IIronSourceModule";
  static constexpr unsigned interface_version = 1;

  // The psh text (UTF-8) that the conversion reports carry.
  virtual void SetPsh(const std::string& psh) = 0;
  // The install report, sent at once.
  virtual void SendInstallEvent() = 0;
  // The uninstall report, queued.
  virtual void SendUninstallEventAsync() = 0;
};

namespace detail {

class IronSourceModule final : public mi::Module<IIronSourceModule> {
 public:
  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "plx::tracking::detail::IronSourceModule"; }

  void SetPsh(const std::string& psh) override;
  void SendInstallEvent() override;
  void SendUninstallEventAsync() override;

  // One conversion report: its "psh" and "conv_type" parameters.
  struct Report {
    std::string psh;
    std::string conv_type;
  };
  std::vector<Report> Reports() const;
  void ClearReports();

 private:
  mutable std::mutex lock_;
  std::string psh_;
  std::vector<Report> reports_;
};

// The process-wide module compiled into the engine.
const std::shared_ptr<IronSourceModule>& EngineIronSourceModule();

}  // namespace detail

namespace iron_source {
// The engine's module through its interface.
std::shared_ptr<IIronSourceModule> AcquireIronSourceModule();
}  // namespace iron_source

}  // namespace plx::tracking
