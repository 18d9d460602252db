// The partner tracking module (see iron_source_module.h).
#include "offers/iron_source_module.h"

#include "base/log/front_end.h"

namespace plx::tracking {

namespace {
const log::LogSite kSite("tracking", "2E9B5C70", __LINE__);
}  // namespace

namespace detail {

void IronSourceModule::SetPsh(const std::string& psh) {
  const std::lock_guard<std::mutex> guard(lock_);
  psh_ = psh;
}

void IronSourceModule::SendInstallEvent() {
  const std::lock_guard<std::mutex> guard(lock_);
  log::Info(kSite, "Conversion report 'install' recorded.");
  reports_.push_back({psh_, "install"});
}

void IronSourceModule::SendUninstallEventAsync() {
  const std::lock_guard<std::mutex> guard(lock_);
  log::Info(kSite, "Conversion report 'uninstall' queued.");
  reports_.push_back({psh_, "uninstall"});
}

std::vector<IronSourceModule::Report> IronSourceModule::Reports() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return reports_;
}

void IronSourceModule::ClearReports() {
  const std::lock_guard<std::mutex> guard(lock_);
  reports_.clear();
  psh_.clear();
}

const std::shared_ptr<IronSourceModule>& EngineIronSourceModule() {
  static const auto module = std::make_shared<IronSourceModule>();
  return module;
}

}  // namespace detail

namespace iron_source {
std::shared_ptr<IIronSourceModule> AcquireIronSourceModule() { return detail::EngineIronSourceModule(); }
}  // namespace iron_source

}  // namespace plx::tracking
