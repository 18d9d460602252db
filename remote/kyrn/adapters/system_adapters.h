// The Kyrn library's doors to three services of other subsystems, so that its logic can be tested with
// replacements: the installed-products records and the installer's notifications (ILumic), the 7z extractor
// (ISevenZipExtractor) and INI files (IIniFile). Each adapter holds no state and forwards every call.
//
// Threading: as the services they forward to (any thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/ini/ini_file.h"
#include "framework/engine_values/version_quad.h"
#include "framework/registrations/keep_registered.h"
#include "products/identity/brands.h"
#include "remote/kyrn/registry/object_base.h"
#include "services/lumic/lumic_events.h"

namespace plx::kyrn {

class ILumic {
 public:
  virtual ~ILumic() = default;
  virtual bool IsProductInstalled(const std::wstring& product_id) = 0;
  virtual bool IsProductGroupInstalled(const std::wstring& product_id, const std::wstring& group) = 0;
  virtual std::wstring GetProductInstallDir(const std::wstring& product_id) = 0;
  // The Kyrn paths pass false and 0.
  virtual std::wstring GetProductDataDir(const std::wstring& product_id, bool data_folder, std::uint32_t reserved) = 0;
  virtual VersionQuad GetProductVersion(const std::wstring& product_id) = 0;
  // The installer's notifications of a legacy product code and stage (1 "starting", 2 "progress", 3
  // "finished", any other value every stage) on the bus path lumic::LumicEventMask gives; the events module
  // is loaded and its filter widened first (its errors reach the caller). The registration keeps it.
  virtual std::shared_ptr<tasklib::keep_registered> SubscribeInstallerNotifications(
      branding::Product product, std::int32_t stage, lumic::LumicEventHandler handler) = 0;
  virtual bool IsVpnSuiteGroupInstalled(const std::wstring& suite_id) = 0;
  virtual bool IsVpnStandaloneGroupInstalled(const std::wstring& suite_id) = 0;
  virtual bool IsVpnBundleGroupInstalled(const std::wstring& suite_id) = 0;
};

class ISevenZipExtractor {
 public:
  virtual ~ISevenZipExtractor() = default;
  // Every entry whose name stays below `target`; others are skipped. The extractor's errors propagate.
  virtual void Extract(const std::wstring& archive, const std::wstring& target) = 0;
};

class IIniFile {
 public:
  virtual ~IIniFile() = default;
  // False with the thread's last error set on failure.
  virtual bool Load(const std::wstring& path, ini::ini_file& document) = 0;
  virtual bool Save(const ini::ini_file& document, const std::wstring& path) = 0;
};

class LumicImpl final : public ObjectBase<ILumic> {
 public:
  explicit LumicImpl(IObjectInstances& instances) : ObjectBase(instances, "kyrn_lumic", "7D2B9E41") {}
  bool IsProductInstalled(const std::wstring& product_id) override;
  bool IsProductGroupInstalled(const std::wstring& product_id, const std::wstring& group) override;
  std::wstring GetProductInstallDir(const std::wstring& product_id) override;
  std::wstring GetProductDataDir(const std::wstring& product_id, bool data_folder, std::uint32_t reserved) override;
  VersionQuad GetProductVersion(const std::wstring& product_id) override;
  std::shared_ptr<tasklib::keep_registered> SubscribeInstallerNotifications(branding::Product product,
                                                                            std::int32_t stage,
                                                                            lumic::LumicEventHandler handler) override;
  bool IsVpnSuiteGroupInstalled(const std::wstring& suite_id) override;
  bool IsVpnStandaloneGroupInstalled(const std::wstring& suite_id) override;
  bool IsVpnBundleGroupInstalled(const std::wstring& suite_id) override;
};

class SevenZipExtractorImpl final : public ObjectBase<ISevenZipExtractor> {
 public:
  explicit SevenZipExtractorImpl(IObjectInstances& instances) : ObjectBase(instances, "kyrn_7z", "7D2B9E42") {}
  void Extract(const std::wstring& archive, const std::wstring& target) override;
};

class IniFileImpl final : public ObjectBase<IIniFile> {
 public:
  explicit IniFileImpl(IObjectInstances& instances) : ObjectBase(instances, "kyrn_ini", "7D2B9E43") {}
  bool Load(const std::wstring& path, ini::ini_file& document) override { return document.load(path); }
  bool Save(const ini::ini_file& document, const std::wstring& path) override { return document.save(path); }
};

}  // namespace plx::kyrn
