// The actions on running parts of the system: "close-process" terminates the processes of an image name
// (and optionally path) and waits for their end; "set-event" sets or resets a named or shared event and can
// wait until a listener has reacted; "device-io-control" sends one control code to a device, or asks the
// self-protection driver to trust the engine's process.
//
// Threading: one thread (see action.h).
#pragma once

#include <cstdint>
#include <string>

#include "script/actions/action.h"

namespace plx::repository {

class ActionCloseProcess : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"close-process"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // 0 once every match ended (also with none), 1460 after the 5-second wait; raises 87 for neither name nor
  // path and the error of an enumeration or open that fails.
  std::int32_t Execute(ActionContext& context) override;
  // "Closing process: %s".
  std::wstring GetDescription(ActionContext& context) override;
  // Same name and same path (case-insensitive).
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mName, mPath;
};

class ActionSetEvent : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"set-event"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // 0, or the error of the open, set or reset, or 50 for an unknown state.
  std::int32_t Execute(ActionContext& context) override;
  // Same id and same name: an action for one event is a duplicate only of one for the same event.
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::uint32_t mEventId = 0;
  std::wstring mEventName, mEventState;
};

class ActionDeviceIoControl : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"device-io-control"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // 0, the error of a device that cannot be opened or of a control call that fails; the trust form is 0.
  std::int32_t Execute(ActionContext& context) override;
  // Same device (case-insensitive) and code.
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mDevicePath;
  std::uint32_t mControlCode = 0;
  bool mHasDwordParameter = false;
  std::uint32_t mDwordParameter = 0;
  bool mHasTrustParameter = false;
  bool mTrustParameter = false;
};

}  // namespace plx::repository
