// Product-instance data: the read-only view of one instance document ({"pi_data": instance, "pi_version":
// version}) with its schema and template identity, its core branding nodes (the "policy" node naming the
// policy file) and, for a modular instance, its application modules. Every getter caches what it computed;
// a failing getter fails again on the next call.
//
// Threading: views are shared between threads; caches are filled under the registry's recursive mutex.
// GetAppModules returns a vector that never changes once filled.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <json/json.h>

#include "base/ini/ini_file.h"
#include "remote/kyrn/branding/app_modules.h"
#include "remote/kyrn/branding/core_branding_node.h"
#include "remote/kyrn/registry/kyrn_error.h"
#include "remote/kyrn/registry/object_base.h"

namespace plx::kyrn {

using AppModules = std::vector<std::shared_ptr<ILagAppModule>>;
using CoreBrandingNodes = std::map<std::wstring, std::shared_ptr<ICoreBrandingNode>>;

class IProductInstanceData {
 public:
  virtual ~IProductInstanceData() = default;
  virtual std::wstring GetSchemaCategory() = 0;
  virtual std::wstring GetSchemaVersion() = 0;
  virtual std::wstring GetTemplateCategory() = 0;
  virtual std::wstring GetTemplateVersion() = 0;
  virtual std::shared_ptr<ini::ini_file> GetPolicy() = 0;
  virtual bool IsModular() = 0;
  virtual const AppModules& GetAppModules() = 0;
};

class IProductInstanceDataInternal : public IProductInstanceData {
 public:
  virtual std::wstring GetPolicyFilePath() = 0;
  virtual CoreBrandingNodes GetCoreBranding() = 0;
  // The document; valid as long as the view.
  virtual const Json::Value& GetInstanceJson() = 0;
};

// What both views share: the product id and the modules, built once.
class ProductInstanceDataBase {
 protected:
  explicit ProductInstanceDataBase(std::wstring product_id) : product_id_(std::move(product_id)) {}
  std::wstring product_id_;
  AppModules modules_;
  bool modules_built_ = false;
};

class ProductInstanceDataImpl final : public ProductInstanceDataBase,
                                      public ObjectBase<IProductInstanceDataInternal> {
 public:
  ProductInstanceDataImpl(IObjectInstances& instances, Json::Value document, ProductInstanceType type,
                          std::wstring product_id);
  std::wstring GetSchemaCategory() override;
  std::wstring GetSchemaVersion() override;
  std::wstring GetTemplateCategory() override;
  std::wstring GetTemplateVersion() override;
  std::shared_ptr<ini::ini_file> GetPolicy() override;
  bool IsModular() override;
  const AppModules& GetAppModules() override;
  std::wstring GetPolicyFilePath() override;
  CoreBrandingNodes GetCoreBranding() override;
  const Json::Value& GetInstanceJson() override { return document_; }

 private:
  struct Identity {
    std::optional<std::wstring> value;
  };
  std::wstring IdentityText(Identity& slot, const char* member, const char* missing, const char* failed, bool schema);
  std::shared_ptr<ini::ini_file> PolicyOf();

  Identity schema_category_, schema_version_, template_category_, template_version_;
  std::optional<bool> modular_;
  Json::Value document_;
  ProductInstanceType type_;
  CoreBrandingNodes nodes_;
};

}  // namespace plx::kyrn
