// The tracking module's stand-in for the operations' tests: records, in order, which reports the engine asked
// for and with which psh value (the module's own sending is tested against a partner endpoint in offers/).
// Installed through the binding's test hook for the life of the object.
//
// Threading: any thread; the records are locked.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/operations/install/tracking_binding.h"

namespace plx::mervik::testing {

class RecordedTracking {
 public:
  struct Report {
    std::string psh;
    std::string conv_type;
  };

  RecordedTracking() : module_(std::make_shared<Module>()) { ReplaceIronSourceModuleForTesting(module_); }
  ~RecordedTracking() { ReplaceIronSourceModuleForTesting(nullptr); }
  RecordedTracking(const RecordedTracking&) = delete;
  RecordedTracking& operator=(const RecordedTracking&) = delete;

  std::vector<Report> Reports() const { return module_->Reports(); }
  void Clear() { module_->Clear(); }

 private:
  class Module final : public mi::Module<tracking::IIronSourceModule> {
   public:
    unsigned InterfaceVersion() const override { return interface_version; }
    const char* ImplementationTypeName() const noexcept override { return "RecordedTracking"; }
    void SetPsh(const std::string& psh) override {
      const std::lock_guard<std::mutex> guard(lock_);
      psh_ = psh;
    }
    void StartSurvivedReportAsync() override { Add("survived"); }
    void SendInstallEvent() override { Add("install"); }
    void SendUninstallEvent() override { Add("uninstall"); }
    void SendInstallEventAsync() override { Add("install"); }
    void SendUninstallEventAsync() override { Add("uninstall"); }
    std::vector<Report> Reports() const {
      const std::lock_guard<std::mutex> guard(lock_);
      return reports_;
    }
    void Clear() {
      const std::lock_guard<std::mutex> guard(lock_);
      reports_.clear();
      psh_.clear();
    }

   private:
    void Add(const char* conv_type) {
      const std::lock_guard<std::mutex> guard(lock_);
      reports_.push_back({psh_, conv_type});
    }
    mutable std::mutex lock_;
    std::string psh_;
    std::vector<Report> reports_;
  };

  std::shared_ptr<Module> module_;
};

}  // namespace plx::mervik::testing
