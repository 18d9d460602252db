// The application modules that instance data hands out: LagAppModule, one element of a modular instance's
// "applicationModules" with its own policy node, and NonLagAppModule, the single module standing for a
// product that is not modular, whose policy is that of the product's instance.
//
// Threading: immutable after construction; any thread (the policy node guards its own cache).
#pragma once

#include <memory>
#include <string>

#include <json/json.h>

#include "base/ini/ini_file.h"
#include "remote/kyrn/branding/download_service.h"
#include "remote/kyrn/registry/kyrn_error.h"
#include "remote/kyrn/registry/object_base.h"

namespace plx::kyrn {

class ICoreBrandingNode;

class ILagAppModule {
 public:
  virtual ~ILagAppModule() = default;
  virtual std::wstring GetManifest() = 0;
  virtual std::wstring GetCategory() = 0;
  virtual std::shared_ptr<ini::ini_file> GetPolicy() = 0;
  // Empty when the module's policy node has no file location.
  virtual std::wstring GetPolicyFilePath() = 0;
};

class ILagAppModuleInternal : public ILagAppModule {
 public:
  virtual DownloadOutcome DownloadPolicy() = 0;
};

class LagAppModule final : public ObjectBase<ILagAppModuleInternal> {
 public:
  // The policy node is "data"."coreBranding"."policy" of `module`, a null node without one.
  LagAppModule(IObjectInstances& instances, std::wstring product_id, const Json::Value& module,
               ProductInstanceType type);
  std::wstring GetManifest() override { return manifest_; }
  std::wstring GetCategory() override { return category_; }
  std::shared_ptr<ini::ini_file> GetPolicy() override;
  std::wstring GetPolicyFilePath() override;
  DownloadOutcome DownloadPolicy() override;

 private:
  std::shared_ptr<ICoreBrandingNode> policy_;
  std::wstring product_id_;
  std::wstring category_;
  std::wstring manifest_;
  ProductInstanceType type_;
};

class NonLagAppModule final : public ObjectBase<ILagAppModule> {
 public:
  // The category is the product word of `product_id` (the text after its first "-").
  NonLagAppModule(IObjectInstances& instances, std::wstring product_id);
  std::wstring GetManifest() override { return {}; }
  std::wstring GetCategory() override { return product_word_; }
  std::shared_ptr<ini::ini_file> GetPolicy() override;
  std::wstring GetPolicyFilePath() override;

 private:
  std::wstring product_id_;
  std::wstring product_word_;
};

}  // namespace plx::kyrn
