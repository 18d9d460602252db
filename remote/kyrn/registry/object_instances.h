// The Kyrn object registry: the one place through which every Kyrn object reaches the others. It owns them,
// builds them in a fixed order (an object may use, from its constructor, only those built before it) and
// destroys them in reverse. Tests may give stand-ins for suite support and the product instance.
//
// Threading: the accessors take no lock and may be called from any thread once construction is done; the
// recursive mutex of GetMutex guards the mutable state of every Kyrn object.
#pragma once

#include <memory>
#include <mutex>

#include "base/files_wrapper/files_wrapper.h"
#include "base/local_encryption/local_encryption.h"
#include "framework/settings/src/property/settings.h"
#include "products/detection/product_installed.h"
#include "remote/kyrn/adapters/event_routing_impl.h"
#include "remote/kyrn/adapters/system_adapters.h"
#include "remote/kyrn/branding/branding_lib.h"
#include "remote/kyrn/branding/download_service.h"
#include "remote/kyrn/files/file_cache_manager.h"
#include "remote/kyrn/http/curl_http_impl.h"
#include "remote/kyrn/instance/product_instance_impl.h"
#include "remote/kyrn/instance/product_instance_storage.h"
#include "remote/kyrn/suite/suite_support_impl.h"
#include "remote/kyrn/jws/branding_data_verifier.h"
#include "remote/kyrn/paths/paths.h"
#include "remote/kyrn/registry/product_installed.h"
#include "remote/kyrn/registry/task_scheduler.h"

namespace plx::kyrn {

class IObjectInstances {
 public:
  virtual ~IObjectInstances() = default;
  virtual std::recursive_mutex& GetMutex() = 0;
  virtual adapters::IEventRouting& GetEventRouting() = 0;
  virtual IIniFile& GetIniFile() = 0;
  virtual ISevenZipExtractor& GetSevenZipExtractor() = 0;
  virtual std::shared_ptr<files::IFilesWrapper> GetFilesWrapper() = 0;
  virtual framework::local_encryption::ILocalEncryption& GetLocalEncryption() = 0;
  virtual settings::ISettings& GetSettings() = 0;
  virtual IBrandingDataProvider& GetBrandingDataProvider() = 0;
  virtual IBrandingProductInfo& GetBrandingProductInfo() = 0;
  virtual IBrandingDataVerifier& GetBrandingDataVerifier() = 0;
  virtual IFileCacheManager& GetFileCacheManager() = 0;
  virtual IProductInstanceStorage& GetInstallerProductInstanceStorage() = 0;
  virtual IProductInstanceStorage& GetProductInstanceStorage() = 0;
  virtual IProductInstance& GetProductInstance() = 0;
  virtual IDownloadService& GetDownloadService() = 0;
  virtual IHttp& GetHttp() = 0;
  virtual ISuiteSupport& GetSuiteSupport() = 0;
  virtual ITaskScheduler& GetTaskScheduler() = 0;
  virtual ILumic& GetLumic() = 0;
  virtual IPaths& GetPaths() = 0;
  virtual IBrandingLib& GetBrandingLib() = 0;
  virtual IProductInstalled& GetProductInstalled() = 0;
  virtual IInternalSettings& GetInternalSettings() = 0;
};

// What the registry is built from: the process settings (not owned, outliving the registry) and the
// factories of the objects it takes from other subsystems (tests give their own).
struct ObjectInstancesConfig {
  settings::ISettings* settings = nullptr;  // null: the process's settings module
  const files::CFilesWrapper::Factory* files_factory = nullptr;
  const framework::product_installed::factory* product_installed_factory = nullptr;
  // Tests: the running product's record (null: the module's own), and objects standing in for the registry's
  // own (not owned, outliving the registry).
  const branding::ThisProductInfo* identity = nullptr;
  ILumic* lumic = nullptr;
  ISuiteSupport* suite_support = nullptr;
  IProductInstance* product_instance = nullptr;
};

class ObjectInstances final : public IObjectInstances {
 public:
  explicit ObjectInstances(const ObjectInstancesConfig& config = {});
  ~ObjectInstances() override;
  ObjectInstances(const ObjectInstances&) = delete;
  ObjectInstances& operator=(const ObjectInstances&) = delete;

  std::recursive_mutex& GetMutex() override { return mutex_; }
  adapters::IEventRouting& GetEventRouting() override { return event_routing_; }
  IIniFile& GetIniFile() override { return ini_file_; }
  ISevenZipExtractor& GetSevenZipExtractor() override { return seven_zip_; }
  std::shared_ptr<files::IFilesWrapper> GetFilesWrapper() override { return files_; }
  framework::local_encryption::ILocalEncryption& GetLocalEncryption() override { return *local_encryption_; }
  settings::ISettings& GetSettings() override { return *settings_; }
  IBrandingDataProvider& GetBrandingDataProvider() override { return data_provider_; }
  IBrandingProductInfo& GetBrandingProductInfo() override { return product_info_; }
  IBrandingDataVerifier& GetBrandingDataVerifier() override { return verifier_; }
  IFileCacheManager& GetFileCacheManager() override { return file_cache_; }
  IProductInstanceStorage& GetInstallerProductInstanceStorage() override { return installer_storage_; }
  IProductInstanceStorage& GetProductInstanceStorage() override { return application_storage_; }
  IProductInstance& GetProductInstance() override { return *product_instance_; }
  IDownloadService& GetDownloadService() override { return download_service_; }
  IHttp& GetHttp() override { return http_; }
  ISuiteSupport& GetSuiteSupport() override { return *suite_support_; }
  ITaskScheduler& GetTaskScheduler() override { return task_scheduler_; }
  ILumic& GetLumic() override { return lumic_stand_in_ ? *lumic_stand_in_ : lumic_; }
  IPaths& GetPaths() override { return paths_; }
  IBrandingLib& GetBrandingLib() override { return branding_lib_; }
  IProductInstalled& GetProductInstalled() override { return product_installed_; }
  IInternalSettings& GetInternalSettings() override { return internal_settings_; }

 private:
  // Declared in the order of construction; members are destroyed in reverse.
  std::shared_ptr<settings::ISettingsModule> settings_module_;  // held when the process's module is used
  settings::ISettings* settings_;
  std::recursive_mutex mutex_;
  TaskSchedulerImpl task_scheduler_;
  adapters::EventRoutingImpl event_routing_;
  IniFileImpl ini_file_;
  SevenZipExtractorImpl seven_zip_;
  std::shared_ptr<files::IFilesWrapper> files_;
  std::unique_ptr<framework::local_encryption::ILocalEncryption> local_encryption_;
  BrandingLibImpl branding_lib_;
  ProductInstalledImpl product_installed_;
  LumicImpl lumic_;
  ILumic* lumic_stand_in_;
  BrandingDataProviderImpl data_provider_;
  BrandingProductInfoImpl product_info_;
  BrandingDataVerifierImpl verifier_;
  FileCacheManagerImpl file_cache_;
  ProductInstanceStorage application_storage_;
  ProductInstanceStorage installer_storage_;
  CurlHttpImpl http_;
  DownloadServiceImpl download_service_;
  SuiteSupportImpl suite_support_impl_;
  ISuiteSupport* suite_support_;
  ProductInstanceImpl product_instance_impl_;
  IProductInstance* product_instance_;
  PathsImpl paths_;
  InternalSettingsImpl internal_settings_;
};

}  // namespace plx::kyrn
