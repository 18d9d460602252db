#include <charconv>
#include <memory>
#include <optional>

#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/settings.h"
#include "framework/settings/src/property/settings_module.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/base/wide.h"
#include "script/actions/properties/property_actions.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "5C0E8D31", line); }

// The children that carry the value, in the order in which the first one present decides the type.
const struct {
  const char* child;
  PropertyValueType type;
} kValueChildren[] = {
    {"value-string", PropertyValueType::String},       {"value-string-expand", PropertyValueType::String},
    {"value-dword", PropertyValueType::Dword},         {"value-qword", PropertyValueType::Qword},
    {"value-dword-expand", PropertyValueType::DwordText}, {"value-qword-expand", PropertyValueType::QwordText},
};

// A whole signed base-10 number of the type's range; nothing for any other text.
template <class T>
std::optional<T> ParseSigned(const std::wstring& text) {
  const std::string narrow = strings::to_narrow_utf8(text);
  T value = 0;
  const char* end = narrow.data() + narrow.size();
  const auto [at, error] = std::from_chars(narrow.data(), end, value, 10);
  if (error != std::errc() || at != end || narrow.empty()) return std::nullopt;
  return value;
}

// The private module of a working folder: data and definitions there, service mode when the main program
// says it runs inside the product's service.
std::unique_ptr<settings::SettingsModule> PrivateModule(const std::wstring& folder) {
  const bool in_service = GetProcAddress(GetModuleHandleW(nullptr), "IsRunningInsideDoradService") != nullptr;
  settings::Config config;
  config.dataFolder = folder;
  config.definitionsFolder = folder;
  config.mode = in_service ? (settings::Local | settings::Server | settings::DoradIntegration)
                           : (settings::Client | settings::DoradIntegration);
  config.rpcMarshalingIntoService = !in_service;
  config.monitoring = true;
  config.notifications = true;
  return std::make_unique<settings::SettingsModule>(config);
}

}  // namespace

void ActionSetProperty::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  action_xml::ChildText(element, "working-dir", mWorkingDir);
  action_xml::ChildText(element, "name", mName);
  mValueType = PropertyValueType::None;
  for (const auto& entry : kValueChildren) {
    std::wstring text;
    if (!action_xml::ChildText(element, entry.child, text)) continue;
    mValueType = entry.type;
    if (entry.type == PropertyValueType::Dword) {
      mDword = element.child(entry.child).text().as_int();
    } else if (entry.type == PropertyValueType::Qword) {
      mQword = element.child(entry.child).text().as_llong();
    } else {
      mValueText = text;
    }
    break;
  }
}

void ActionSetProperty::Save(pugi::xml_node element) {
  xml::SetName(element, L"set-property");
  action_xml::AppendChild(element, "name", mName);
  if (!mWorkingDir.empty()) action_xml::AppendChild(element, "working-dir", mWorkingDir);
  switch (mValueType) {
    case PropertyValueType::String: action_xml::AppendChild(element, "value-string", mValueText); break;
    case PropertyValueType::Dword: action_xml::AppendChild(element, "value-dword", std::to_wstring(mDword)); break;
    case PropertyValueType::DwordText: action_xml::AppendChild(element, "value-dword-expand", mValueText); break;
    case PropertyValueType::Qword: action_xml::AppendChild(element, "value-qword", std::to_wstring(mQword)); break;
    case PropertyValueType::QwordText: action_xml::AppendChild(element, "value-qword-expand", mValueText); break;
    case PropertyValueType::None: break;
  }
  SaveCommon(element);
}

std::int32_t ActionSetProperty::Execute(ActionContext& context) {
  if (mStartType == StartType::PostUpdate) {
    AddToPostUpdateList(context);
    return 0;
  }
  std::unique_ptr<settings::SettingsModule> own;
  std::shared_ptr<settings::ISettingsModule> process;
  settings::ISettings* store = nullptr;
  std::wstring ini, section, key;
  if (!mWorkingDir.empty()) {
    const std::wstring folder = context.mSymbols.ExpandPath(mWorkingDir);
    const settings_lite::PropertyPath path(mName);
    ini = files::combine_path(folder, std::wstring(path.Location()) + L".ini");
    section = path.Section();
    key = path.Key();
    process = settings::AcquireSettingsModule();
    own = PrivateModule(folder);
    store = own.get();
  } else {
    process = settings::AcquireSettingsModule();
    store = process.get();
  }
  if (!store) throw exceptions::error(-1, "ActionSetProperty: no settings module!");

  if (mValueType == PropertyValueType::None) {
    const std::int32_t r = store->DeleteProperty(mName.c_str());
    if (r != 0) {
      log::Error(Site(__LINE__), L"ActionSetProperty: property '{}' was not deleted. Error code:  {}", mName,
                 GetSystemErrorText(static_cast<std::uint32_t>(r)));
      return r;
    }
    log::Info(Site(__LINE__), L"ActionSetProperty: property '{}' was successfully deleted.", mName);
    return 0;
  }

  std::wstring value;
  switch (mValueType) {
    case PropertyValueType::Dword: value = std::to_wstring(mDword); break;
    case PropertyValueType::Qword: value = std::to_wstring(mQword); break;
    default: value = context.mSymbols.ExpandPath(mValueText); break;
  }
  std::int32_t r = 0;
  if (!mWorkingDir.empty()) {
    r = store->SetIniPropertyString(ini.c_str(), section.c_str(), key.c_str(), value);
  } else if (mValueType == PropertyValueType::String) {
    r = store->SetPropertyString(mName.c_str(), value);
  } else if (mValueType == PropertyValueType::Dword) {
    r = store->SetPropertyInt32(mName.c_str(), mDword);
  } else if (mValueType == PropertyValueType::Qword) {
    r = store->SetPropertyInt64(mName.c_str(), mQword);
  } else if (mValueType == PropertyValueType::DwordText) {
    // A text that is no number of the range writes nothing: invalid data.
    const std::optional<std::int32_t> number = ParseSigned<std::int32_t>(value);
    r = number ? store->SetPropertyInt32(mName.c_str(), *number) : static_cast<std::int32_t>(ERROR_INVALID_DATA);
  } else {
    const std::optional<std::int64_t> number = ParseSigned<std::int64_t>(value);
    r = number ? store->SetPropertyInt64(mName.c_str(), *number) : static_cast<std::int32_t>(ERROR_INVALID_DATA);
  }
  if (r == 0) {
    log::Info(Site(__LINE__), L"ActionSetProperty: property '{}' was successfully set to value '{}'.", mName, value);
    return 0;
  }
  log::Error(Site(__LINE__), L"ActionSetProperty: property '{}' was not set to value '{}'. Error code: {}", mName,
             value, GetSystemErrorText(static_cast<std::uint32_t>(r)));
  return r;
}

bool ActionSetProperty::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  const auto* that = dynamic_cast<ActionSetProperty*>(other.get());
  return that && platform::iequals(that->mWorkingDir, mWorkingDir) && platform::iequals(that->mName, mName);
}

}  // namespace plx::repository
