#include <string>
#include <vector>

#include "base/files/paths/fs_redirection.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/base/wide.h"
#include "script/actions/files/file_steps.h"
#include "script/actions/programs/program_actions.h"
#include "script/actions/programs/program_steps.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"
#include "system/processes/launch/process_launcher.h"
#include "system/processes/security/tokens.h"
#include "system/shell/launch_queue.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "3F9A0D27", line); }

constexpr std::uint32_t kLaunchingExecutable = 25521;

using file_steps::Expand;
using program_steps::ProcessRecord;

bool ShowsInSessions(bool show_window) {
  if (!show_window) return false;
  try {
    return systools::RunningUnderServiceAccount();
  } catch (const std::exception& e) {
    log::Error(Site(__LINE__), "{}", e.what());
    return false;
  }
}

}  // namespace

void ActionRunProgram::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  action_xml::ChildText(element, "path", mPath);
  action_xml::ChildText(element, "arguments", mArguments);
  std::wstring text;
  mShowWindow = action_xml::ChildText(element, "show-window", text) && action_xml::IsTrue(text);
  mRunElevated = !action_xml::ChildText(element, "run-elevated", text) || action_xml::IsTrue(text);
  for (pugi::xml_node code : element.children("expected-code")) {
    const pugi::xml_attribute reboot = code.attribute("require_reboot");
    mExpectedCodes[xml::ReadNumber(strings::to_wide_utf8(code.text().get()))] =
        reboot && action_xml::IsTrue(strings::to_wide_utf8(reboot.value()));
  }
  action_xml::ChildText(element, "working-dir", mWorkingDir);
}

void ActionRunProgram::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "path", mPath);
  action_xml::AppendChild(element, "arguments", mArguments);
  if (mShowWindow) action_xml::AppendChild(element, "show-window", L"true");
  action_xml::AppendChild(element, "run-elevated", mRunElevated ? L"true" : L"false");
  for (const auto& [code, reboot] : mExpectedCodes) {
    pugi::xml_node child = element.append_child("expected-code");
    child.text().set(std::to_string(code).c_str());
    if (reboot) child.append_attribute("require_reboot").set_value("true");
  }
  if (!mWorkingDir.empty()) action_xml::AppendChild(element, "working-dir", mWorkingDir);
  SaveCommon(element);
}

std::wstring ActionRunProgram::GetDescription(ActionContext& context) {
  return FormatDescription(kLaunchingExecutable, context.mLanguage, Expand(context, mPath),
                           Expand(context, mArguments));
}

bool ActionRunProgram::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  auto* that = dynamic_cast<ActionRunProgram*>(other.get());
  return that && platform::iequals(that->mPath, mPath) && platform::iequals(that->mArguments, mArguments);
}

std::int32_t ActionRunProgram::Execute(ActionContext& context) {
  const std::wstring wd = Expand(context, mWorkingDir);
  const std::wstring path = Expand(context, mPath);
  std::wstring cmd = program_steps::Quoted(path);
  if (!mArguments.empty()) cmd += L" " + Expand(context, mArguments);
  if (program_steps::Defer(*this, context, path)) return 0;
  const bool sessions = ShowsInSessions(mShowWindow);
  const DWORD wait = program_steps::BaseWaitTime(mTimeout);

  std::uint32_t result = 0;
  for (std::uint32_t attempt = 0; attempt <= mRetries; ++attempt) {
    DWORD code = program_steps::kKilledExitCode;
    bool timed_out = false;
    bool killed = false;
    try {
      std::vector<ProcessRecord> records;
      log::Info(Site(__LINE__), L"Executing '{}'.", cmd);
      {
        files::fs_redirection_auto native_folders;
        if (sessions) {
          std::vector<systools::ProcessInfo> started = systools::CreateProcessInAllSessions(cmd, true);
          for (systools::ProcessInfo& process : started) {
            records.emplace_back(std::move(process));
            program_steps::AttachJobAndResume(records.back());
            if (WaitForSingleObject(records.back().info.process, wait) == WAIT_TIMEOUT) timed_out = true;
          }
          code = 0;
        } else if (mRunElevated || mTimeout != 0) {
          records.emplace_back();
          systools::ProcessLauncher launcher(cmd, wd, mShowWindow, &records.back().info);
          launcher.Start();
          program_steps::AttachJobAndResume(records.back());
          code = launcher.Wait(wait);
          timed_out = code == STILL_ACTIVE;
        } else {
          if (!System::ExecViaDesktopShell(path, Expand(context, mArguments), wd, L"")) {
            log::Error(Site(__LINE__), L"Unable to execute non-elevated process '{}'!", cmd);
          }
          code = 0;
        }
      }
      if (timed_out) {
        log::Warning(Site(__LINE__), L"The waiting {} seconds has timed out.", static_cast<std::int32_t>(mTimeout));
        if (mTimeout != 0) {
          killed = true;
          code = program_steps::kKilledExitCode;
          result = code;
          for (const ProcessRecord& record : records) {
            program_steps::Kill(record);
            log::Warning(Site(__LINE__), L"Processes have been terminated.");
          }
        }
      } else {
        if (code != 0) {
          log::Warning(Site(__LINE__), L"The process finished with exit code: {}", GetSystemErrorText(code));
        } else {
          log::Info(Site(__LINE__), L"The process finished successfully.");
        }
        result = code;
      }
    } catch (const exceptions::detail::base& e) {
      log::Error(Site(__LINE__), L"Unable to create process '{}'. Error code: {}", cmd,
                 GetSystemErrorText(static_cast<std::uint32_t>(e.code())));
      result = static_cast<std::uint32_t>(e.code());
    }
    if (timed_out) {
      if (killed) continue;
      break;
    }
    if (const auto expected = mExpectedCodes.find(code); expected != mExpectedCodes.end()) {
      if (expected->second) context.mTransaction.rebootNeeded = true;
      break;
    }
    // Without expected codes a success ends the attempts: a program that worked is not run again.
    if (mExpectedCodes.empty() && code == 0) break;
  }
  if (!mExpectedCodes.empty() && mExpectedCodes.count(result)) return 0;
  return static_cast<std::int32_t>(result);
}

std::shared_ptr<ActionRunProgram> MakeRunProgramAction(const std::wstring& path, const std::wstring& arguments,
                                                       const std::map<std::uint32_t, bool>& expected_codes,
                                                       const std::wstring& working_dir) {
  auto action = std::make_shared<ActionRunProgram>();
  action->mPath = path;
  action->mArguments = arguments;
  action->mExpectedCodes = expected_codes;
  action->mWorkingDir = working_dir;
  action->mShowWindow = false;
  action->mRunElevated = true;
  action->mRetries = 0;
  return action;
}

}  // namespace plx::repository
