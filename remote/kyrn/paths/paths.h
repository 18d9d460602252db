// Where a product's branding files lie and where branding data is downloaded from: the install branding
// data folder (delivered with the installation) and the product branding data folder (kept by the product)
// of each product id, cached per id; the branding server address of this module's brand; the GUI resources
// folder beside the engine. And whether this module is the suite product.
//
// Threading: any thread. Look-ups and stores take the registry's recursive mutex; a value is computed
// outside it, so two threads may compute the same value and the later (equal) store wins.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "remote/kyrn/registry/object_base.h"

namespace plx::kyrn {

class IPaths {
 public:
  virtual ~IPaths() = default;
  // plx::exceptions::error 87 for an id that is not two parts joined by "-", 1168 for a product that is
  // neither installed nor inside its brand's installed suite, 50 for a suite brand without that support.
  virtual std::wstring GetInstallBrandingDataFolder(const std::wstring& product_id) = 0;
  virtual std::wstring GetProductBrandingDataFolder(const std::wstring& product_id) = 0;
  // Host and path, without scheme; computed once.
  virtual std::wstring GetBrandingServerUrl() = 0;
  virtual std::wstring GetGuiResourcesFolder() = 0;
  // Drops the folders; the server address stays.
  virtual void ClearCaches() = 0;
};

class PathsImpl final : public ObjectBase<IPaths> {
 public:
  explicit PathsImpl(IObjectInstances& instances) : ObjectBase(instances, "kyrn_paths", "5E81C2A4") {}
  std::wstring GetInstallBrandingDataFolder(const std::wstring& product_id) override;
  std::wstring GetProductBrandingDataFolder(const std::wstring& product_id) override;
  std::wstring GetBrandingServerUrl() override;
  std::wstring GetGuiResourcesFolder() override;
  void ClearCaches() override;

 private:
  using BaseFolder = std::wstring (PathsImpl::*)(const std::wstring& product_id);
  std::wstring Folder(std::map<std::wstring, std::wstring>& cache, const std::wstring& product_id, BaseFolder base);
  std::wstring ComputeFolder(const std::wstring& product_id, BaseFolder base);
  std::wstring InstallDir(const std::wstring& product_id);
  std::wstring DataDir(const std::wstring& product_id);

  std::optional<std::wstring> server_;
  std::map<std::wstring, std::wstring> install_folders_;
  std::map<std::wstring, std::wstring> product_folders_;
};

class IInternalSettings {
 public:
  virtual ~IInternalSettings() = default;
  // The running product's id is "dorad-suite", in any case.
  virtual bool IsSuite() = 0;
};

class InternalSettingsImpl final : public ObjectBase<IInternalSettings> {
 public:
  explicit InternalSettingsImpl(IObjectInstances& instances) : ObjectBase(instances, "kyrn_iset", "5E81C2A5") {}
  bool IsSuite() override;
};

}  // namespace plx::kyrn
