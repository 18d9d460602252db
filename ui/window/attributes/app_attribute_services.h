// The attribute language's services answered by the module's running application object (PxApp): its
// configuration provider, its "name()" evaluator and its settings store. Without an application there is no
// provider, no answer and no store.
//
// Threading: the GUI thread.
#pragma once

#include "ui/window/attributes/attribute_services.h"

class AppAttributeServices : public AttributeServices {
 public:
  ConfigProvider* GetConfigProvider() override;
  std::optional<bool> EvaluateCondition(const std::wstring& condition, HELEMENT element) override;
  int SaveSetting(const std::wstring& key, const void* buffer, DWORD size) override;
  int LoadSetting(const std::wstring& key, void* buffer, DWORD size) override;
};
