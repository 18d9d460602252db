#include "script/actions/services/driver_actions.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/environment/os_version.h"
#include "base/files/operations/file_operations.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/fs_redirection.h"
#include "base/files/paths/path_names.h"
#include "base/helpers/file_content.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "script/actions/files/file_steps.h"
#include "script/actions/services/driver_files.h"
#include "script/command_line/command_line.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"
#include "system/processes/services/devices.h"
#include "system/processes/launch/process_launcher.h"
#include "system/processes/services/services.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "5C2D7A13", line); }

constexpr std::uint32_t kInstallingDriver = 25512;
constexpr std::uint32_t kUninstallingDriver = 25513;
constexpr DWORD kWaitMs = 60000;
const int kInfo = log::level::info;

using file_steps::ClearReadOnly;
using file_steps::Digest;
using file_steps::Expand;
using file_steps::IsFile;

}  // namespace

void ActionInstallDriverGeneric::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  action_xml::ChildText(element, "src", mSrc);
  action_xml::ChildText(element, "name", mName);
  action_xml::ChildText(element, "display-name", mDisplayName);
  action_xml::ChildText(element, "image-path", mImagePath);
  LoadDescription(element);
  action_xml::ChildText(element, "dependency-list", mDependencyList);
  action_xml::ChildText(element, "driver-type", mServiceType);
  action_xml::ChildText(element, "driver-start-type", mServiceStartType);
  if (action_xml::ChildText(element, "group", mGroup)) {
    action_xml::ChildText(element, "start-after", mStartAfter);
    action_xml::ChildText(element, "start-before", mStartBefore);
  }
}

void ActionInstallDriverGeneric::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "src", mSrc);
  action_xml::AppendChild(element, "name", mName);
  action_xml::AppendChild(element, "display-name", mDisplayName);
  action_xml::AppendChild(element, "image-path", mImagePath);
  SaveDescription(element);
  action_xml::AppendChild(element, "dependency-list", mDependencyList);
  action_xml::AppendChild(element, "driver-type", mServiceType);
  action_xml::AppendChild(element, "driver-start-type", mServiceStartType);
  if (!mGroup.empty()) {
    action_xml::AppendChild(element, "group", mGroup);
    if (!mStartAfter.empty()) action_xml::AppendChild(element, "start-after", mStartAfter);
    if (!mStartBefore.empty()) action_xml::AppendChild(element, "start-before", mStartBefore);
  }
  SaveCommon(element);
}

std::wstring ActionInstallDriverGeneric::GetDescription(ActionContext& context) {
  return FormatDescription(kInstallingDriver, context.mLanguage, Expand(context, mName));
}

std::int32_t ActionInstallDriverGeneric::PlaceFile(ActionContext& context) {
  const std::wstring kind = GetName();
  const std::wstring src = Expand(context, mSrc);
  const std::wstring image = Expand(context, mImagePath);
  log::Info(Site(__LINE__), L"{}: name '{}', display '{}', description '{}', path '{}', group {}, dependencies '{}'",
            kind, Expand(context, mName), Expand(context, mDisplayName), ExpandedDescription(context), image,
            Expand(context, mGroup), Expand(context, mDependencyList));
  const files::fs_redirection_auto native;
  std::wstring source = src;
  std::wstring staged;
  if (context.mTransaction.FindInTransaction(src, false, staged) && IsFile(staged)) source = staged;

  bool boot = false;
  try {
    const DWORD start = SvcStartTypeMapping(mServiceStartType);
    boot = start == SERVICE_BOOT_START || start == SERVICE_SYSTEM_START;
    std::wstring pending;
    if (boot && context.mTransaction.FindInHelpers(image, false, pending) && IsFile(pending)) {
      files::delete_file(pending, 3);
    }
  } catch (const exceptions::detail::base& e) {
    log::Error(Site(__LINE__), L"{}", strings::to_wide_utf8(e.what()));
  }

  if (IsFile(image) && IsFile(source)) {
    try {
      if (Digest(image) == Digest(source)) {
        log::Notice(Site(__LINE__), L"{}: correct '{}' is already present or extracted", kind, image);
        return 0;
      }
    } catch (const exceptions::error& e) {
      log::Error(Site(__LINE__), e, L"{}: Unable to compare driver hashes!", kind);
    }
  }

  std::wstring old;
  if (boot && IsFile(image)) {
    try {
      old = SetDriverAside(context, kind, image);
    } catch (const exceptions::detail::base& e) {
      log::Error(Site(__LINE__), L"{}", strings::to_wide_utf8(e.what()));
    }
  }

  try {
    const std::wstring tmp = DriverTemporaryName(image);
    ClearReadOnly(source);
    ClearReadOnly(tmp);
    if (!files::copy_file(source, tmp, true, 3)) RaiseDriverFileError(kind, L"copy", source, tmp);
    if (!context.mCommitted) {
      context.mTransaction.AddFile(tmp, image, boot ? ImmediatelyOnly : Autodetect, kInfo, true);
      return 0;
    }
    DWORD flags = MOVEFILE_REPLACE_EXISTING;
    if (!boot && context.mTransaction.rebootNeeded) flags |= MOVEFILE_DELAY_UNTIL_REBOOT;
    if (!MoveFileExW(tmp.c_str(), image.c_str(), flags)) {
      const DWORD error = GetLastError();
      log::Error(Site(__LINE__), L"{}: unable to move driver '{}' into '{}' with code {}", kind, tmp, image,
                 GetSystemErrorText(error));
      // The service must not be left pointing at no file: the old one goes back.
      if (!old.empty() && !IsFile(image)) {
        MoveFileExW(old.c_str(), image.c_str(), MOVEFILE_REPLACE_EXISTING);
        DeleteFileW(tmp.c_str());
        return static_cast<std::int32_t>(error);
      }
    }
    return 0;
  } catch (const exceptions::detail::base& e) {
    log::Error(Site(__LINE__), L"{}", strings::to_wide_utf8(e.what()));
    return e.code() != 0 ? e.code() : static_cast<std::int32_t>(ERROR_GEN_FAILURE);
  }
}

bool ActionInstallDriver_Extract::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  auto* that = dynamic_cast<ActionInstallDriver_Extract*>(other.get());
  return that && platform::iequals(that->mName, mName);
}

std::int32_t ActionInstallDriver::Execute(ActionContext& context) {
  const std::int32_t placed = PlaceFile(context);
  return placed != 0 ? placed : static_cast<std::int32_t>(ServiceInstall(context));
}

bool ActionInstallDriver::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  auto* that = dynamic_cast<ActionInstallDriver*>(other.get());
  return that && platform::iequals(that->mName, mName);
}

std::int32_t ActionInstallDriver_Register::Execute(ActionContext& context) {
  const std::wstring kind = GetName();
  const std::wstring image = Expand(context, mImagePath);
  const std::wstring group = Expand(context, mGroup);
  log::Info(Site(__LINE__), L"{}: name '{}', display '{}', description '{}', path '{}', group {}, dependencies '{}'",
            kind, Expand(context, mName), Expand(context, mDisplayName), ExpandedDescription(context), image, group,
            Expand(context, mDependencyList));
  if (platform::iequals(group, L"Early-Launch")) {
    std::optional<std::wstring> tool;
    if (environment::os_version::is_native_x86()) {
      tool = Expand(context, context.mInfsetra32Path);
    } else if (environment::os_version::is_native_x64() || environment::os_version::is_native_arm64()) {
      tool = Expand(context, context.mInfsetra64Path);
    } else {
      log::Error(Site(__LINE__), L"{}: OS version is not supported, unable to install ELAM certificate info {} !",
                 kind, image);
    }
    if (tool && !tool->empty()) {
      // Program and path are passed as quoted arguments, never through a shell.
      const std::wstring command = mervik::QuoteArgument(*tool) + L" /elaminst " + mervik::QuoteArgument(image);
      DWORD code = 0;
      try {
        code = systools::RunProcessAndWait(command, false, INFINITE);
      } catch (const exceptions::detail::base& e) {
        code = static_cast<DWORD>(e.code());
      }
      if (code != 0) {
        log::Error(Site(__LINE__), L"{}: unable to install ELAM certificate info {}, error 0x{:08X}!", kind, image,
                   code);
      }
    }
  }
  return static_cast<std::int32_t>(ServiceInstall(context));
}

bool ActionInstallDriver_Register::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  auto* that = dynamic_cast<ActionInstallDriver_Register*>(other.get());
  return that && platform::iequals(that->mName, mName);
}

void ActionUninstallDriver::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  action_xml::ChildText(element, "name", mDriverName);
  action_xml::ChildText(element, "image-path", mDriverImagePath);
}

void ActionUninstallDriver::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "name", mDriverName);
  action_xml::AppendChild(element, "image-path", mDriverImagePath);
  SaveCommon(element);
}

std::wstring ActionUninstallDriver::GetDescription(ActionContext& context) {
  return FormatDescription(kUninstallingDriver, context.mLanguage, Expand(context, mDriverName));
}

bool ActionUninstallDriver::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  auto* that = dynamic_cast<ActionUninstallDriver*>(other.get());
  return that && platform::iequals(that->mDriverName, mDriverName);
}

std::int32_t ActionUninstallDriver::Execute(ActionContext& context) {
  const std::wstring kind = GetName();
  const std::wstring name = Expand(context, mDriverName);
  log::Info(Site(__LINE__), L"uninstall-driver: name '{}'", name);
  std::int32_t result = 0;
  if (!name.empty()) {
    try {
      if (systools::ServiceExists(name)) systools::RemoveServiceRegistration(name);
    } catch (const exceptions::error& e) {
      result = e.code();
    }
    systools::RemoveDevices(std::nullopt, name);
  }
  if (!mDriverImagePath.empty()) {
    const std::int32_t retired = RetireDriverFile(context, kind, Expand(context, mDriverImagePath));
    if (retired != 0) result = retired;
  }
  return result;
}

std::int32_t ActionStartDriver::Execute(ActionContext& context) {
  if (GetSystemMetrics(SM_CLEANBOOT) != 0) return 0;
  const std::wstring name = Expand(context, mName);
  log::Info(Site(__LINE__), L"Starting driver '{}'.", name);
  try {
    systools::ChangeServiceState(name, SERVICE_START, 0, SERVICE_START_PENDING, SERVICE_RUNNING, kWaitMs);
  } catch (const exceptions::error& e) {
    return e.code();
  }
  return 0;
}

std::int32_t ActionStopDriver::Execute(ActionContext& context) {
  const std::wstring name = Expand(context, mName);
  try {
    if (!systools::ServiceExists(name)) return 0;
    const bool stopped = systools::ChangeServiceState(name, SERVICE_STOP, SERVICE_CONTROL_STOP, SERVICE_STOP_PENDING,
                                                      SERVICE_STOPPED, kWaitMs);
    if (stopped) {
      log::Info(Site(__LINE__), L"{}: driver '{}' was successfuly stopped.", std::wstring(GetName()), name);
    } else {
      log::Warning(Site(__LINE__), L"{}: driver '{}' was not stopped.", std::wstring(GetName()), name);
    }
  } catch (const exceptions::error& e) {
    log::Error(Site(__LINE__), e, L"{}", std::wstring(GetName()));
    return e.code();
  }
  return 0;
}

}  // namespace plx::repository
