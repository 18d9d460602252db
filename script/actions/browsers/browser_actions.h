// The browser extension actions: "install-chrome-extension" registers an extension in the browser's
// machine-wide external-extension key; "install-firefox-extension" places an add-on package in every Firefox
// profile of every user whose hive is loaded and points the profile's extension list at it;
// "uninstall-firefox-extension" deletes the package again. The browsers do the rest on their next start.
//
// Profile folders come from the user's hive and profiles.ini, which the user writes: a folder is used only
// inside that user's profile and through no reparse point, and files there are written through handles
// opened only when that user may write them.
//
// Threading: one thread (see action.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "script/actions/action.h"

namespace plx::repository {

class ActionInstallChromeExtension : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"install-chrome-extension"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // 0, or the code of the last failed step.
  std::int32_t Execute(ActionContext& context) override;
  std::wstring GetDescription(ActionContext&) override { return {}; }
  // The identifier (case-insensitive).
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mIdentifier, mExtensionPath, mExtensionVersionPath;
};

class ActionInstallFirefoxExtension : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"install-firefox-extension"; }
  // A missing "identifier" or "extension-path" raises plx::exceptions::error.
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // 0, the error of the last failed copy, 2 for a browser older than 48, or the error that ended the run.
  std::int32_t Execute(ActionContext& context) override;
  std::wstring GetDescription(ActionContext&) override { return {}; }
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mIdentifier, mUpdateUrl, mExtensionPath;
};

class ActionUninstallFirefoxExtension : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"uninstall-firefox-extension"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // 0, the error of the last failed deletion, 2 for a browser older than 48, or the error that ended the run.
  std::int32_t Execute(ActionContext& context) override;
  std::wstring GetDescription(ActionContext&) override { return {}; }
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mIdentifier, mExtensionPath;
};

}  // namespace plx::repository
