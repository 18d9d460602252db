// "call-named-action": one of the engine module's custom actions, exported in the standard-call form of four
// 32-bit arguments, called on this thread or through the run-DLL tool on the engine's own file.
#include <algorithm>
#include <array>
#include <string>

#include "base/environment/os_version.h"
#include "base/environment/platform_kind.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/processes/threads/threads.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "script/actions/programs/program_actions.h"
#include "script/actions/programs/program_steps.h"
#include "script/actions/string_table.h"
#include "script/command_line/command_line.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "5D0B7A31", line); }

constexpr std::uint32_t kCallingNamedAction = 25527;
constexpr std::int32_t kUnknownPlatform = 2;
constexpr DWORD kTimedOutExitCode = ERROR_TIMEOUT;

// The engine's custom actions: only these may be named, so a script cannot reach any other export.
constexpr std::array<const wchar_t*, 11> kCustomActions = {
    L"AcsStopSoftwareUpdater", L"AcsUninstallAbsolute",      L"AcsCleanupZud",
    L"AcsMergeDoradIni",       L"AcsFixSasValue",            L"AcsSaveHardwareId",
    L"AcsRunKivUiPlugin32",    L"AcsClearMsiFromQozAndFmw",  L"AcsStartShields",
    L"AcsCleanXal2013EsePlugins", L"AcsRemoveWfpFilters"};

bool IsCustomAction(const std::wstring& name) {
  return std::any_of(kCustomActions.begin(), kCustomActions.end(), [&](const wchar_t* n) { return name == n; });
}

// A 64-bit engine exports the plain name; a 32-bit one (on 32-bit Windows or under WOW64) the decorated form.
std::wstring ExportName(const std::wstring& function) {
  const environment::platform_kind native = environment::os_version::get_native_platform();
  if (NtCurrentTeb()->WOW32Reserved == nullptr && (native == environment::x64 || native == environment::arm64)) {
    return function;
  }
  return L"_" + function + L"@16";
}

using CustomAction = void(WINAPI*)(HWND, HINSTANCE, LPSTR, int);

}  // namespace

void ActionCallNamedAction::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  if (!action_xml::ChildText(element, "function-name", mFunctionName)) {
    log::Error(Site(__LINE__), L"'{}' element does not include valid 'function-name' element!", xml::Name(element));
  }
  std::wstring use_run_dll;
  if (!action_xml::ChildText(element, "use-run-dll", use_run_dll)) {
    log::Error(Site(__LINE__), L"'{}' element does not include valid 'use-run-dll' element!", xml::Name(element));
  }
  mUseRunDll = action_xml::IsTrue(use_run_dll);
}

void ActionCallNamedAction::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "function-name", mFunctionName);
  action_xml::AppendChild(element, "use-run-dll", mUseRunDll ? L"true" : L"false");
  SaveCommon(element);
}

std::wstring ActionCallNamedAction::GetDescription(ActionContext& context) {
  return FormatDescription(kCallingNamedAction, context.mLanguage, mFunctionName);
}

bool ActionCallNamedAction::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  auto* that = dynamic_cast<ActionCallNamedAction*>(other.get());
  return that && platform::iequals(that->mFunctionName, mFunctionName);
}

std::int32_t ActionCallNamedAction::Execute(ActionContext& context) {
  log::Info(Site(__LINE__), L"Executing 'CallNamedAction', '{}'", mFunctionName);
  if (mStartType == StartType::PostUpdate) {
    AddToPostUpdateList(context);
    return 0;
  }
  const HMODULE module = EngineModule();
  const std::wstring export_name = ExportName(mFunctionName);
  if (!IsCustomAction(mFunctionName)) {
    log::Error(Site(__LINE__), L"{}: '{}' export not found in current module.", GetName(), export_name);
    return static_cast<std::int32_t>(ERROR_PROC_NOT_FOUND);
  }
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, buffer, MAX_PATH);
  if (length == 0) {
    const DWORD error = GetLastError();
    log::Error(Site(__LINE__), L"{}: GetModuleFileName function returned. Error code: {}", GetName(),
               GetSystemErrorText(error));
    return static_cast<std::int32_t>(error);
  }
  const std::wstring path(buffer, length);

  if (!mUseRunDll) {
    const FARPROC found = GetProcAddress(module, strings::to_narrow(export_name.c_str(), export_name.size(), CP_ACP).c_str());
    if (!found) {
      const DWORD error = GetLastError();
      log::Error(Site(__LINE__), L"{}: '{}' export not found in current module.", GetName(), export_name);
      return static_cast<std::int32_t>(error);
    }
    reinterpret_cast<CustomAction>(reinterpret_cast<void (*)()>(found))(nullptr, module, nullptr, 0);
    return 0;
  }

  const std::uint32_t platform = environment::get_file_platform(path);
  if (platform != environment::x86 && platform != environment::x64 && platform != environment::arm64) {
    log::Error(Site(__LINE__), L"{}: image platform {} is unknown!", GetName(), platform);
    return kUnknownPlatform;
  }
  try {
    const std::wstring tool =
        program_steps::ToolForPlatform(context, platform, context.mRunDll32Path, context.mRunDll64Path);
    mervik::CommandLine command;
    if (!tool.empty()) command.SetProgramPath(tool);
    command.AddArgument(path + L"," + export_name);
    program_steps::ProcessRecord record;
    DWORD code =
        program_steps::LaunchAndWait(command.ToString(true), program_steps::BaseWaitTime(mTimeout), record, true);
    if (code == STILL_ACTIVE) {
      log::Warning(Site(__LINE__), L"{}: The waiting {} seconds has timed out.", GetName(), mTimeout);
      program_steps::Kill(record, kTimedOutExitCode);
      log::Warning(Site(__LINE__), L"{}: The process has been killed.", GetName());
      code = kTimedOutExitCode;
    }
    // The tool's failure, or its end by the time-out, is the action's failure.
    return static_cast<std::int32_t>(code);
  } catch (const exceptions::detail::base& e) {
    return e.code();
  }
}

}  // namespace plx::repository
