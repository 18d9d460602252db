// The Kyrn object registry: the one place through which every Kyrn object reaches the others. It owns them,
// builds them in a fixed order (an object may use, from its constructor, only those built before it) and
// destroys them in reverse. Interfaces of objects that later parts of the library bring are declared here
// by name; their accessors raise KyrnError 4317 until those objects exist.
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
#include "remote/kyrn/files/file_cache_manager.h"
#include "remote/kyrn/http/curl_http_impl.h"
#include "remote/kyrn/jws/branding_data_verifier.h"
#include "remote/kyrn/registry/product_installed.h"
#include "remote/kyrn/registry/task_scheduler.h"

namespace plx::kyrn {

class IBrandingDataProvider;
class IBrandingProductInfo;
class IProductInstanceStorage;
class IProductInstance;
class IDownloadService;
class ISuiteSupport;
class IPaths;
class IBrandingLib;
class IInternalSettings;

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
  IBrandingDataProvider& GetBrandingDataProvider() override;
  IBrandingProductInfo& GetBrandingProductInfo() override;
  IBrandingDataVerifier& GetBrandingDataVerifier() override { return verifier_; }
  IFileCacheManager& GetFileCacheManager() override { return file_cache_; }
  IProductInstanceStorage& GetInstallerProductInstanceStorage() override;
  IProductInstanceStorage& GetProductInstanceStorage() override;
  IProductInstance& GetProductInstance() override;
  IDownloadService& GetDownloadService() override;
  IHttp& GetHttp() override { return http_; }
  ISuiteSupport& GetSuiteSupport() override;
  ITaskScheduler& GetTaskScheduler() override { return task_scheduler_; }
  ILumic& GetLumic() override { return lumic_; }
  IPaths& GetPaths() override;
  IBrandingLib& GetBrandingLib() override;
  IProductInstalled& GetProductInstalled() override { return product_installed_; }
  IInternalSettings& GetInternalSettings() override;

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
  ProductInstalledImpl product_installed_;
  LumicImpl lumic_;
  BrandingDataVerifierImpl verifier_;
  FileCacheManagerImpl file_cache_;
  CurlHttpImpl http_;
};

}  // namespace plx::kyrn
