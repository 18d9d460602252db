// The driver actions: the install kinds place a driver file (next to the old one under a temporary name,
// then into place, at once or through the script's file transaction, with care for drivers Windows loads
// at boot) and register the driver as a service; "uninstall-driver" removes the registration, the devices
// and the file; "start-driver" and "stop-driver" change the driver's state.
//
// Threading: one thread (see action.h).
#pragma once

#include <string>

#include "script/actions/services/service_actions.h"

namespace plx::repository {

class ActionInstallDriverGeneric : public ActionInstallService {
 public:
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // "Installing kernel driver: %s".
  std::wstring GetDescription(ActionContext& context) override;

  std::wstring mSrc;

 protected:
  // Places the driver file; 0 or the error of the copy or placement.
  std::int32_t PlaceFile(ActionContext& context);
};

class ActionInstallDriver_Extract : public ActionInstallDriverGeneric {
 public:
  const wchar_t* GetName() override { return L"install-driver_extract"; }
  std::int32_t Execute(ActionContext& context) override { return PlaceFile(context); }
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;
};

class ActionInstallDriver : public ActionInstallDriver_Extract {
 public:
  const wchar_t* GetName() override { return L"install-driver"; }
  // The file, then the registration when the file is in place.
  std::int32_t Execute(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;
};

class ActionInstallDriver_Register : public ActionInstallDriverGeneric {
 public:
  const wchar_t* GetName() override { return L"install-driver_register"; }
  // The registration; in the group "Early-Launch" the setup-information tool first installs the driver's
  // certificate information.
  std::int32_t Execute(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;
};

class ActionUninstallDriver : public ActionUninstallService {
 public:
  const wchar_t* GetName() override { return L"uninstall-driver"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  std::int32_t Execute(ActionContext& context) override;
  std::wstring GetDescription(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mDriverName, mDriverImagePath;
};

class ActionStartDriver : public ActionServiceByName {
 public:
  const wchar_t* GetName() override { return L"start-driver"; }
  std::int32_t Execute(ActionContext& context) override;

 protected:
  std::uint32_t DescriptionId() const override { return 25510; }
};

class ActionStopDriver : public ActionServiceByName {
 public:
  const wchar_t* GetName() override { return L"stop-driver"; }
  std::int32_t Execute(ActionContext& context) override;

 protected:
  std::uint32_t DescriptionId() const override { return 25511; }
};

}  // namespace plx::repository
