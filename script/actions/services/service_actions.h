// The service actions: "install-service" creates a service or brings an existing one to the configuration it
// describes (partly through the service's registry key, so that services Windows protects can be updated
// too), with failure actions, a fixed access list and protected launch for Win32 services and a place in
// its group's load order; "uninstall-service" removes the service's key and its devices; "start-service" and
// "stop-service" change its state and wait for it. The driver actions build on ActionInstallService.
//
// Threading: one thread (see action.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/services/service_manager/services.h"
#include "script/actions/action.h"

namespace plx::repository {

class ActionInstallService : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"install-service"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // What ServiceInstall returns.
  std::int32_t Execute(ActionContext& context) override;
  // "Installing service: %s".
  std::wstring GetDescription(ActionContext& context) override;
  // An action of this class or a derived one with the same name (case-insensitive).
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  // Creates or updates the service; 0 or a Windows error code. Unknown type names raise
  // plx::exceptions::error before anything changes.
  std::uint32_t ServiceInstall(ActionContext& context);

  std::wstring mName, mDisplayName, mImagePath, mServiceType;
  bool mInteractive = false;
  std::wstring mGroup, mDependencyList;
  std::uint32_t mDescriptionId = 0;
  std::wstring mServiceStartType, mDescription;
  // Loaded only by the driver kinds.
  std::wstring mStartBefore, mStartAfter;
  std::wstring mRecoveryCommand;

 protected:
  std::wstring ExpandedDescription(ActionContext& context) const;
  // The "description" child: a text, or a "resource-string" with the id of a string-table text.
  void LoadDescription(const pugi::xml_node& element);
  void SaveDescription(pugi::xml_node& element) const;
};

// The names and one child "name" (and "method" for the stop) of the other three kinds.
class ActionServiceByName : public ActionGeneric {
 public:
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  std::wstring GetDescription(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mName;

 protected:
  ~ActionServiceByName() = default;
  virtual std::uint32_t DescriptionId() const = 0;
};

class ActionUninstallService : public ActionServiceByName {
 public:
  const wchar_t* GetName() override { return L"uninstall-service"; }
  std::int32_t Execute(ActionContext& context) override;

 protected:
  std::uint32_t DescriptionId() const override { return 25507; }
};

class ActionStartService : public ActionServiceByName {
 public:
  const wchar_t* GetName() override { return L"start-service"; }
  // 0 untouched in safe mode.
  std::int32_t Execute(ActionContext& context) override;

 protected:
  std::uint32_t DescriptionId() const override { return 25508; }
};

class ActionStopService : public ActionServiceByName {
 public:
  const wchar_t* GetName() override { return L"stop-service"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // "custom" (exactly) stops through the user-defined control 255 when the service refuses a plain stop.
  std::int32_t Execute(ActionContext& context) override;

  std::wstring mMethod;

 protected:
  std::uint32_t DescriptionId() const override { return 25509; }
};

// Raise plx::exceptions::error "SvcTypeMapping: unknown string '{}'!" (or SvcStartTypeMapping) for a name
// that is not in the table (exact comparison).
DWORD SvcTypeMapping(const std::wstring& text);
DWORD SvcStartTypeMapping(const std::wstring& text);

// Places the service's tag in its group's load order before or after the anchor's tag (at the front or the
// end without one). 0, also when the group has no list; 160 for a null group or name or a service without a
// tag; 5 when the list cannot be written.
std::uint32_t ManageDriverOrder(const wchar_t* group, const wchar_t* name, const wchar_t* anchor, bool before);
// The list rewrite itself: `own` taken out and put back at its place.
std::vector<DWORD> PlaceInOrder(std::vector<DWORD> tags, DWORD own, const DWORD* anchor, bool before);

// The image path with its program part, up to the first ".exe" in any case, in double quotes (a path that
// begins with a quote, or has no ".exe" after its first character, stays as it is).
std::wstring QuoteImagePath(const std::wstring& path);

// Sets the access list of Win32 services on the service, or writes it into the key's "Security" subkey.
void ApplyServiceSecurity(const std::wstring& name);

}  // namespace plx::repository
