#include "ui/window/attributes/app_attribute_services.h"

#include "ui/app/px_app.h"

ConfigProvider* AppAttributeServices::GetConfigProvider() {
  PxApp* app = PxApp::Current();
  return app ? app->GetConfigProvider() : nullptr;
}

std::optional<bool> AppAttributeServices::EvaluateCondition(const std::wstring& condition, HELEMENT element) {
  PxApp* app = PxApp::Current();
  if (!app) return std::nullopt;
  // The evaluator takes a reference of its own and releases it.
  if (element) HTMLayout_UseElement(element);
  return app->EvaluateCondition(condition, element);
}

int AppAttributeServices::SaveSetting(const std::wstring& key, const void* buffer, DWORD size) {
  PxApp* app = PxApp::Current();
  return app ? app->SaveSetting(key.c_str(), buffer, size) : -1;
}

int AppAttributeServices::LoadSetting(const std::wstring& key, void* buffer, DWORD size) {
  PxApp* app = PxApp::Current();
  return app ? app->LoadSetting(key.c_str(), buffer, size) : -1;
}
