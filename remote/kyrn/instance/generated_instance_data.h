// The generated instance of the suite product: one application module per folder of its install branding
// data folder that holds "policy\policy.def", a fixed identity for the own brand, and the document built
// from both on first request.
//
// Threading: any thread; the modules and the document are built once under the registry's recursive mutex.
#pragma once

#include <string>

#include <json/json.h>

#include "remote/kyrn/instance/product_instance_data.h"

namespace plx::kyrn {

class GeneratedModularProductInstanceDataImpl final : public ProductInstanceDataBase,
                                                      public ObjectBase<IProductInstanceDataInternal> {
 public:
  GeneratedModularProductInstanceDataImpl(IObjectInstances& instances, std::wstring product_id);
  // plx::exceptions::error 50 "... for brand {} is not defined" for a brand other than the own.
  std::wstring GetSchemaCategory() override;
  std::wstring GetSchemaVersion() override;
  std::wstring GetTemplateCategory() override;
  std::wstring GetTemplateVersion() override;
  std::shared_ptr<ini::ini_file> GetPolicy() override;
  bool IsModular() override { return true; }
  const AppModules& GetAppModules() override;
  std::wstring GetPolicyFilePath() override;
  CoreBrandingNodes GetCoreBranding() override;
  const Json::Value& GetInstanceJson() override;

 private:
  std::wstring ForOwnBrand(const wchar_t* value, const char* what);

  Json::Value document_;
};

}  // namespace plx::kyrn
