#include "base/files/directories/directories.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/com/com.h"
#include "platform/base/errors.h"
#include "platform/shell/shell_link.h"
#include "platform/shell/shell_objects.h"
#include "platform/base/wide.h"
#include "script/actions/shell/shell_actions.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "B5D1E730", line); }

constexpr std::uint32_t kDescriptionId = 25530;

// The first "resource-string" element with an "id" attribute at any depth below `node`.
pugi::xml_node ResourceString(const pugi::xml_node& node) {
  return node.find_node([](const pugi::xml_node& n) {
    return std::string_view(n.name()) == "resource-string" && n.attribute("id");
  });
}

// Writes the link; the result of the save, or of the first step that failed.
HRESULT WriteLink(const std::wstring& link, const std::wstring& target, const std::wstring& arguments,
                  const std::wstring& directory, const std::wstring& icon, const std::wstring& comment,
                  const std::wstring& app_id) {
  IShellLinkW* shell = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shell));
  if (FAILED(hr)) return hr;
  shell->SetPath(target.c_str());
  shell->SetArguments(arguments.c_str());
  shell->SetWorkingDirectory(directory.c_str());
  shell->SetIconLocation(icon.c_str(), 0);
  shell->SetDescription(comment.c_str());
  IPersistFile* file = nullptr;
  hr = shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (SUCCEEDED(hr)) {
    IPropertyStore* store = nullptr;
    if (!app_id.empty() && SUCCEEDED(shell->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&store)))) {
      std::wstring text = app_id;
      PROPVARIANT value;
      PropVariantInit(&value);
      value.vt = VT_LPWSTR;
      value.pwszVal = text.data();
      if (SUCCEEDED(store->SetValue(PKEY_AppUserModel_ID, value))) store->Commit();
      store->Release();
    }
    hr = file->Save(link.c_str(), TRUE);
    file->Release();
  }
  shell->Release();
  return hr;
}

}  // namespace

void ActionCreateShortcut::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  const std::wstring name = xml::Name(element);
  if (!action_xml::ChildText(element, "link-path", mLinkPath)) {
    log::Error(Site(__LINE__), L"'{}' element does not include valid 'link-path' element!", name);
  }
  if (!action_xml::ChildText(element, "target-path", mTargetPath)) {
    log::Error(Site(__LINE__), L"'{}' element does not include valid 'target-path' element!", name);
  }
  action_xml::ChildText(element, "target-arguments", mTargetArguments);
  action_xml::ChildText(element, "working-directory", mWorkingDirectory);
  action_xml::ChildText(element, "icon-path", mIconPath);
  if (const pugi::xml_node description = element.child("description")) {
    if (const pugi::xml_node resource = ResourceString(description)) {
      mDescriptionId = resource.attribute("id").as_uint();
    } else {
      action_xml::ChildText(element, "description", mDescription);
    }
  }
  action_xml::ChildText(element, "app-id", mAppId);
}

void ActionCreateShortcut::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "link-path", mLinkPath);
  action_xml::AppendChild(element, "target-path", mTargetPath);
  if (!mTargetArguments.empty()) action_xml::AppendChild(element, "target-arguments", mTargetArguments);
  if (!mWorkingDirectory.empty()) action_xml::AppendChild(element, "working-directory", mWorkingDirectory);
  if (!mIconPath.empty()) action_xml::AppendChild(element, "icon-path", mIconPath);
  if (mDescriptionId != 0) {
    element.append_child("description").append_child("resource-string").append_attribute("id").set_value(mDescriptionId);
  } else if (!mDescription.empty()) {
    action_xml::AppendChild(element, "description", mDescription);
  }
  if (!mAppId.empty()) action_xml::AppendChild(element, "app-id", mAppId);
  SaveCommon(element);
}

std::int32_t ActionCreateShortcut::Execute(ActionContext& context) {
  log::Info(Site(__LINE__), "Executing 'CreateShortcut'");
  if (mStartType == StartType::PostUpdate || (mStartType == StartType::Auto && context.mTransaction.rebootNeeded)) {
    AddToPostUpdateList(context);
    return 0;
  }
  SymHlp& symbols = context.mSymbols;
  const std::wstring link = symbols.ExpandPath(mLinkPath);
  const std::wstring target = symbols.ExpandPath(mTargetPath);
  const std::wstring directory = symbols.ExpandPath(mWorkingDirectory);
  const std::wstring icon = symbols.ExpandPath(mIconPath);
  const std::wstring app_id = symbols.ExpandPath(mAppId);
  std::wstring comment;
  if (mDescriptionId != 0) comment = symbols.ExpandPath(LoadDescriptionText(mDescriptionId, context.mLanguage));
  if (comment.empty()) comment = symbols.ExpandPath(mDescription);

  const std::wstring folder = files::get_parent_directory(link);
  if (folder.empty() || !files::create_directories(folder)) {
    log::Error(Site(__LINE__), L"Shortcut '{}' cannot be created. Error code:  {}", link,
               GetSystemErrorText(ERROR_PATH_NOT_FOUND));
    return ERROR_PATH_NOT_FOUND;
  }
  HRESULT hr = CoInitialize(nullptr);
  if (SUCCEEDED(hr)) {
    hr = WriteLink(link, target, mTargetArguments, directory, icon, comment, app_id);
    CoUninitialize();
  }
  if (hr < 0) {
    log::Error(Site(__LINE__), L"Shortcut '{}' cannot be created. Error code:  {}", link,
               GetSystemErrorText(static_cast<std::uint32_t>(hr)));
    return hr;
  }
  log::Info(Site(__LINE__), L"Shortcut '{}' was successfully created.", link);
  return hr;
}

std::wstring ActionCreateShortcut::GetDescription(ActionContext& context) {
  return FormatDescription(kDescriptionId, context.mLanguage,
                           files::get_file_name(context.mSymbols.ExpandPath(mLinkPath)),
                           files::get_file_name(context.mSymbols.ExpandPath(mTargetPath)));
}

bool ActionCreateShortcut::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  const auto* that = dynamic_cast<ActionCreateShortcut*>(other.get());
  return that && platform::iequals(that->mLinkPath, mLinkPath) && platform::iequals(that->mTargetPath, mTargetPath);
}

}  // namespace plx::repository
