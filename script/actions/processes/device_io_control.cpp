#include <string>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/services/devices/devices.h"
#include "platform/files/files.h"
#include "platform/base/wide.h"
#include "script/actions/files/file_steps.h"
#include "guard/drivers/driver_bridge.h"
#include "script/actions/processes/process_actions.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "E06A93B4", line); }

using file_steps::Expand;

}  // namespace

void ActionDeviceIoControl::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  action_xml::ChildText(element, "device-path", mDevicePath);
  std::wstring text;
  if (action_xml::ChildText(element, "control-code", text)) mControlCode = xml::ReadNumber(text);
  mHasDwordParameter = action_xml::ChildText(element, "dword-parameter", text);
  if (mHasDwordParameter) mDwordParameter = xml::ReadNumber(text);
  mHasTrustParameter = action_xml::ChildText(element, "trust-parameter", text);
  if (mHasTrustParameter) mTrustParameter = action_xml::IsTrue(text);
}

void ActionDeviceIoControl::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "device-path", mDevicePath);
  action_xml::AppendChild(element, "control-code", std::to_wstring(mControlCode));
  if (mHasDwordParameter) action_xml::AppendChild(element, "dword-parameter", std::to_wstring(mDwordParameter));
  if (mHasTrustParameter) action_xml::AppendChild(element, "trust-parameter", mTrustParameter ? L"true" : L"false");
  SaveCommon(element);
}

bool ActionDeviceIoControl::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  auto* that = dynamic_cast<ActionDeviceIoControl*>(other.get());
  return that && platform::iequals(that->mDevicePath, mDevicePath) && that->mControlCode == mControlCode;
}

std::int32_t ActionDeviceIoControl::Execute(ActionContext& context) {
  if (mStartType == StartType::PostUpdate) {
    AddToPostUpdateList(context);
    return 0;
  }
  const std::wstring kind = GetName();
  const std::wstring device = Expand(context, mDevicePath);
  if (mHasTrustParameter) {
    // The driver bridge speaks to the driver; the device path and code are only logged.
    try {
      std::shared_ptr<driver_bridge::ISelfProtectionDriver> driver =
          driver_bridge::GetDriverBridgeModule()->CreateSelfProtectionDriver();
      if (driver->IsDriverLoaded()) {
        const std::uint32_t status = driver->SetProcessTrust(GetCurrentProcessId(), mTrustParameter);
        log::Info(Site(__LINE__),
                  L"Set process trust via driver bridge (Device: '{}' - Code 0x{:08X}/{} - Trust {}) returned {:08x}",
                  device, mControlCode, mControlCode, mTrustParameter, status);
      } else {
        log::Info(Site(__LINE__), L"Set process trust via driver bridge skipped - SelfProtection driver is not loaded.");
      }
    } catch (const std::exception& e) {
      log::Warning(Site(__LINE__), e, L"Set process trust via driver bridge (Device: '{}' - Code 0x{:08X}/{} - Trust {}) failed.",
                   device, mControlCode, mControlCode, mTrustParameter);
    }
    return 0;
  }
  HANDLE handle = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    log::Error(Site(__LINE__), L"{}: Unable to open device '{}' with error 0x{:08X}!", kind, device, error);
    return static_cast<std::int32_t>(error);
  }
  DWORD parameter = mDwordParameter;
  DWORD returned = 0;
  const BOOL sent = DeviceIoControl(handle, mControlCode, mHasDwordParameter ? &parameter : nullptr,
                                    mHasDwordParameter ? sizeof(parameter) : 0, nullptr, 0, &returned, nullptr);
  const DWORD error = sent ? 0 : GetLastError();
  if (mHasDwordParameter) {
    log::Info(Site(__LINE__), L"{}: on device '{}' with control code {:08x} and dword parameter {:08x} returned {:08x}.",
              kind, device, mControlCode, mDwordParameter, static_cast<std::uint32_t>(sent));
  } else {
    log::Info(Site(__LINE__), L"{}: on device '{}' with control code {:08x} returned {:08x}.", kind, device,
              mControlCode, static_cast<std::uint32_t>(sent));
  }
  CloseHandle(handle);
  // A control call the driver refuses is a failure of the action, not a success.
  return static_cast<std::int32_t>(error);
}

}  // namespace plx::repository
