// The engine's own actions: the self-protection driver's secure objects and the installer that follows.
#include "base/log/front_end.h"
#include "engine/state/actions/actions_factory_ex.h"
#include "engine/state/mervik_state.h"
#include "guard/drivers/self_protection.h"
#include "platform/services/devices/devices.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "script/conditions/xml_text.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("actions", "4F6A0D38", __LINE__);

// Asks the driver to set up the secure objects of the suite.
constexpr DWORD kInitSecureObjectsIoctl = 0xB2D600A4;

}  // namespace

void ActionsFactoryEx::ActionInitSecureObjectsEx::Save(pugi::xml_node element) {
  repository::xml::SetName(element, GetName());
  SaveCommon(element);
}

bool ActionsFactoryEx::ActionInitSecureObjectsEx::IsEqual(std::shared_ptr<repository::IAction> other,
                                                         repository::ActionContext&) {
  return dynamic_cast<ActionInitSecureObjectsEx*>(other.get()) != nullptr;
}

std::int32_t ActionsFactoryEx::ActionInitSecureObjectsEx::Execute(repository::ActionContext& context) {
  MervikState& state = EngineState(context);
  log::Info(kSite, "Executing 'ActionInitSecureObjectsEx'");
  const std::wstring name = driver_bridge::SelfProtectionDevicePath();
  HANDLE device = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (device != INVALID_HANDLE_VALUE) {
    DWORD returned = 0;
    DeviceIoControl(device, kInitSecureObjectsIoctl, nullptr, 0, nullptr, 0, &returned, nullptr);
    CloseHandle(device);
  }
  // Now that the driver has its secure objects, the run tries once to own the secure mutex as well.
  state.secure_mutex.Take(0);
  return 0;
}

void ActionsFactoryEx::ActionSetNewInstaller::Load(pugi::xml_node element, repository::ActionContext& context) {
  LoadCommon(element, context);
  mLauncherGiven = repository::action_xml::ChildText(element, "launcher", mLauncher);
  mParamsGiven = repository::action_xml::ChildText(element, "params", mParams);
  mDirectoryGiven = repository::action_xml::ChildText(element, "directory", mDirectory);
}

void ActionsFactoryEx::ActionSetNewInstaller::Save(pugi::xml_node element) {
  repository::xml::SetName(element, GetName());
  if (mLauncherGiven) repository::action_xml::AppendChild(element, "launcher", mLauncher);
  if (mParamsGiven) repository::action_xml::AppendChild(element, "params", mParams);
  if (mDirectoryGiven) repository::action_xml::AppendChild(element, "directory", mDirectory);
  SaveCommon(element);
}

bool ActionsFactoryEx::ActionSetNewInstaller::IsEqual(std::shared_ptr<repository::IAction> other,
                                                     repository::ActionContext&) {
  return dynamic_cast<ActionSetNewInstaller*>(other.get()) != nullptr;
}

std::int32_t ActionsFactoryEx::ActionSetNewInstaller::Execute(repository::ActionContext& context) {
  IActionCallback& callback = Callback(context);
  const std::wstring launcher = context.mSymbols.ExpandPath(mLauncher);
  const std::wstring params = context.mSymbols.ExpandPath(mParams);
  const std::wstring directory = context.mSymbols.ExpandPath(mDirectory);
  log::Info(kSite, L"ActionSetNewInstaller: launcher='{}', params='{}', directory='{}'", launcher, params, directory);
  return callback.AcsSetNewInstaller(mLauncherGiven ? launcher.c_str() : nullptr,
                                     mParamsGiven ? params.c_str() : nullptr,
                                     mDirectoryGiven ? directory.c_str() : nullptr);
}

}  // namespace plx::mervik
