// What the page attribute language asks of the application: the configuration provider, the evaluator of
// "name()" conditions and the store of small binary settings. The window core answers with the running
// application object's operations; tests answer with their own.
//
// Threading: the GUI thread of the window whose attributes are evaluated.
#pragma once

#include <optional>
#include <string>

#include "platform/htmlayout.h"
#include "ui/window/attributes/bindings/config_provider.h"

class AttributeServices {
 public:
  virtual ~AttributeServices() = default;
  // Null when the application has none.
  virtual ConfigProvider* GetConfigProvider() = 0;
  // The value of a condition "name()" of `element`; no value when no application answers.
  virtual std::optional<bool> EvaluateCondition(const std::wstring& condition, HELEMENT element) = 0;
  // 0 on success.
  virtual int SaveSetting(const std::wstring& key, const void* buffer, DWORD size) = 0;
  virtual int LoadSetting(const std::wstring& key, void* buffer, DWORD size) = 0;
};
