#include <string>

#include "base/environment/platform_kind.h"
#include "base/files/paths/fs_redirection.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/wide.h"
#include "script/actions/files/file_steps.h"
#include "script/actions/programs/program_actions.h"
#include "script/actions/programs/program_steps.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"
#include "system/processes/launch/process_launcher.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "C41D6E95", line); }

constexpr std::uint32_t kRegisteringFile = 25514;
constexpr std::uint32_t kUnregisteringFile = 25515;
constexpr std::uint32_t kRunningScript = 25523;
constexpr std::uint32_t kCallingExport = 25526;
constexpr std::int32_t kUnknownPlatform = 2;

using file_steps::Expand;
using program_steps::Quoted;

// The registration tool for the image; 0 with `tool` set, else the result the action returns.
std::int32_t RegistrationTool(ActionGeneric& action, ActionContext& context, const std::wstring& image,
                              std::wstring& tool) {
  std::uint32_t platform = 0;
  try {
    platform = environment::get_file_platform(image);
  } catch (const exceptions::detail::base& e) {
    log::Error(Site(__LINE__), e, L"{}: the image platform for '{}' cannot be determined!", action.GetName(), image);
    return e.code();
  }
  tool = program_steps::ToolForPlatform(context, platform, context.mRegvoy32Path, context.mRegvoy64Path);
  if (tool.empty()) {
    log::Error(Site(__LINE__), L"{}: image platform {} is unknown!", action.GetName(), platform);
    return kUnknownPlatform;
  }
  return 0;
}

// The end of a launched tool: a time-out kills it unless the time-out is 0. The code the action returns.
DWORD JudgeToolEnd(DWORD code, std::uint32_t timeout, const program_steps::ProcessRecord& record) {
  if (code != STILL_ACTIVE) return code;
  log::Warning(Site(__LINE__), L"The waiting {} seconds has timed out.", static_cast<std::int32_t>(timeout));
  if (timeout == 0) return code;
  program_steps::Kill(record);
  log::Warning(Site(__LINE__), L"The process has been killed.");
  return program_steps::kKilledExitCode;
}

}  // namespace

void ActionRunPowershellScript::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  action_xml::ChildText(element, "script-path", mScriptPath);
  action_xml::ChildText(element, "arguments", mArguments);
}

void ActionRunPowershellScript::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "script-path", mScriptPath);
  action_xml::AppendChild(element, "arguments", mArguments);
  SaveCommon(element);
}

std::wstring ActionRunPowershellScript::GetDescription(ActionContext& context) {
  return FormatDescription(kRunningScript, context.mLanguage, Expand(context, mScriptPath));
}

bool ActionRunPowershellScript::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  auto* that = dynamic_cast<ActionRunPowershellScript*>(other.get());
  return that && platform::iequals(that->mScriptPath, mScriptPath) && platform::iequals(that->mArguments, mArguments);
}

std::int32_t ActionRunPowershellScript::Execute(ActionContext& context) {
  const std::wstring script = Expand(context, mScriptPath);
  if (program_steps::Defer(*this, context, script)) return 0;
  const std::wstring ps = context.mSymbols.ExpandPath(L"%SYS%", L"WindowsPowerShell\\v1.0\\PowerShell.exe");
  std::wstring cmd = Quoted(ps) + L" -ExecutionPolicy ByPass -File " + Quoted(script);
  if (!mArguments.empty()) cmd += L" " + Expand(context, mArguments);
  files::fs_redirection_auto native_folders;
  if (!file_steps::IsFile(ps)) {
    log::Error(Site(__LINE__), L"Unable to run the PowerShell script '{}' because the PowerShell is not available!",
               script);
    // The script did not run: that is no success.
    return static_cast<std::int32_t>(ERROR_FILE_NOT_FOUND);
  }
  return static_cast<std::int32_t>(systools::RunProcessAndWait(cmd, false, INFINITE));
}

void ActionRegistrationTool::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  action_xml::ChildText(element, "image-path", mImagePath);
}

void ActionRegistrationTool::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "image-path", mImagePath);
  SaveCommon(element);
}

bool ActionRegistrationTool::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  auto* that = dynamic_cast<ActionRegistrationTool*>(other.get());
  return that && std::wstring(that->GetName()) == GetName() && platform::iequals(that->mImagePath, mImagePath);
}

std::wstring ActionSelfRegister::GetDescription(ActionContext& context) {
  return FormatDescription(kRegisteringFile, context.mLanguage, Expand(context, mImagePath));
}

std::int32_t ActionSelfRegister::Execute(ActionContext& context) {
  const std::wstring image = Expand(context, mImagePath);
  if (program_steps::Defer(*this, context, image)) return 0;
  std::wstring tool;
  if (const std::int32_t refused = RegistrationTool(*this, context, image, tool); refused != 0) return refused;
  try {
    const std::wstring cmd = Quoted(tool) + L" " + program_steps::DebugOption() + Quoted(image);
    return static_cast<std::int32_t>(systools::RunProcessAndWait(cmd, true, INFINITE));
  } catch (const exceptions::detail::base& e) {
    log::Error(Site(__LINE__), e, L"{}: the process '{}' cannot be started!", GetName(), tool);
    return e.code();
  }
}

std::wstring ActionSelfUnregister::GetDescription(ActionContext& context) {
  return FormatDescription(kUnregisteringFile, context.mLanguage, Expand(context, mImagePath));
}

std::int32_t ActionSelfUnregister::Execute(ActionContext& context) {
  const std::wstring image = Expand(context, mImagePath);
  if (!file_steps::IsFile(image)) {
    log::Notice(Site(__LINE__), L"The file '{}' does not exist and will not be unregistered.", image);
    return 0;
  }
  std::wstring tool;
  if (const std::int32_t refused = RegistrationTool(*this, context, image, tool); refused != 0) return refused;
  const std::wstring cmd = Quoted(tool) + L" /U " + program_steps::DebugOption() + Quoted(image);
  log::Info(Site(__LINE__), L"Executing '{}'.", cmd);
  program_steps::ProcessRecord record;
  DWORD code = 0;
  try {
    code = program_steps::LaunchAndWait(cmd, program_steps::BaseWaitTime(mTimeout), record);
  } catch (const exceptions::detail::base& e) {
    log::Error(Site(__LINE__), L"Unable to create process '{}'. Error code: {}", cmd,
               GetSystemErrorText(static_cast<std::uint32_t>(e.code())));
    return e.code();
  }
  if (code == STILL_ACTIVE) {
    code = JudgeToolEnd(code, mTimeout, record);
  } else if (code != 0) {
    log::Warning(Site(__LINE__), L"The process finished with exit code {}", GetSystemErrorText(code));
  } else {
    log::Info(Site(__LINE__), L"The process finished successfully.");
  }
  return static_cast<std::int32_t>(code);
}

void ActionCallDllFunction::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  if (!action_xml::ChildText(element, "dll-path", mDllPath)) {
    log::Error(Site(__LINE__), L"'{}' element does not include valid 'dll-path' element!", xml::Name(element));
  }
  if (!action_xml::ChildText(element, "function-name", mFunctionName)) {
    log::Error(Site(__LINE__), L"'{}' element does not include valid 'function-name' element!", xml::Name(element));
  }
}

void ActionCallDllFunction::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "dll-path", mDllPath);
  action_xml::AppendChild(element, "function-name", mFunctionName);
  SaveCommon(element);
}

std::wstring ActionCallDllFunction::GetDescription(ActionContext& context) {
  return FormatDescription(kCallingExport, context.mLanguage, std::wstring(L"plxRunDll.exe"),
                           files::get_file_name(mDllPath), mFunctionName);
}

bool ActionCallDllFunction::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  auto* that = dynamic_cast<ActionCallDllFunction*>(other.get());
  return that && platform::iequals(that->mDllPath, mDllPath) && platform::iequals(that->mFunctionName, mFunctionName);
}

std::int32_t ActionCallDllFunction::Execute(ActionContext& context) {
  const std::wstring dll = Expand(context, mDllPath);
  if (program_steps::Defer(*this, context, dll)) return 0;
  try {
    log::Info(Site(__LINE__), L"Executing 'CallDllFunction', {}, path '{}'", mFunctionName, dll);
    const std::uint32_t platform = environment::get_file_platform(dll);
    const std::wstring tool =
        program_steps::ToolForPlatform(context, platform, context.mRunDll32Path, context.mRunDll64Path);
    if (tool.empty()) {
      throw exceptions::error(exceptions::error_formatted, kUnknownPlatform, L"{}: image platform {} is unknown!",
                              std::wstring(GetName()), platform);
    }
    const std::wstring cmd = Quoted(tool) + L" " + Quoted(dll + L"," + mFunctionName);
    program_steps::ProcessRecord record;
    const DWORD code = program_steps::LaunchAndWait(cmd, program_steps::BaseWaitTime(mTimeout), record);
    return static_cast<std::int32_t>(JudgeToolEnd(code, mTimeout, record));
  } catch (const exceptions::detail::base& e) {
    log::Error(Site(__LINE__), "{}", e.what());
    return e.code();
  }
}

}  // namespace plx::repository
