#include "remote/kyrn/registry/object_instances.h"

#include "remote/kyrn/registry/kyrn_error.h"

namespace plx::kyrn {

namespace {

// The accessor of an object that this build of the library does not have yet.
[[noreturn]] void NotBuilt(const char* accessor) {
  throw exceptions::KyrnError(plx::exceptions::error_formatted, 4317, "{}: the object is not available", accessor);
}

const framework::product_installed::factory& DefaultProductInstalledFactory() {
  static const framework::product_installed::factory made;
  return made;
}

}  // namespace

ObjectInstances::ObjectInstances(const ObjectInstancesConfig& config)
    : settings_module_(config.settings ? nullptr : settings::AcquireSettingsModule()),
      settings_(config.settings ? config.settings : settings_module_.get()),
      task_scheduler_(*this),
      ini_file_(*this),
      seven_zip_(*this),
      files_(config.files_factory ? config.files_factory->Create() : files::CFilesWrapper::Factory().Create()),
      local_encryption_(std::make_unique<framework::local_encryption::LocalEncryption>()),
      product_installed_(*this, config.product_installed_factory ? *config.product_installed_factory
                                                                 : DefaultProductInstalledFactory()),
      lumic_(*this),
      verifier_(*this),
      file_cache_(*this),
      http_(*this) {}

ObjectInstances::~ObjectInstances() = default;

IBrandingDataProvider& ObjectInstances::GetBrandingDataProvider() { NotBuilt("GetBrandingDataProvider"); }
IBrandingProductInfo& ObjectInstances::GetBrandingProductInfo() { NotBuilt("GetBrandingProductInfo"); }
IProductInstanceStorage& ObjectInstances::GetInstallerProductInstanceStorage() {
  NotBuilt("GetInstallerProductInstanceStorage");
}
IProductInstanceStorage& ObjectInstances::GetProductInstanceStorage() { NotBuilt("GetProductInstanceStorage"); }
IProductInstance& ObjectInstances::GetProductInstance() { NotBuilt("GetProductInstance"); }
IDownloadService& ObjectInstances::GetDownloadService() { NotBuilt("GetDownloadService"); }
ISuiteSupport& ObjectInstances::GetSuiteSupport() { NotBuilt("GetSuiteSupport"); }
IPaths& ObjectInstances::GetPaths() { NotBuilt("GetPaths"); }
IBrandingLib& ObjectInstances::GetBrandingLib() { NotBuilt("GetBrandingLib"); }
IInternalSettings& ObjectInstances::GetInternalSettings() { NotBuilt("GetInternalSettings"); }

}  // namespace plx::kyrn
