#include "script/actions/programs/program_steps.h"

#include <utility>

#include "base/environment/platform_kind.h"
#include "base/log/front_end.h"
#include "base/log/logger.h"
#include "framework/exceptions/exceptions.h"
#include "platform/processes/jobs.h"
#include "script/actions/files/file_steps.h"
#include "script/context/contexts.h"
#include "system/processes/launch/process_launcher.h"
#include "system/processes/processes.h"

namespace plx::repository::program_steps {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "7E3B51C0", line); }

}  // namespace

ProcessRecord::~ProcessRecord() {
  if (job) CloseHandle(job);
}

ProcessRecord::ProcessRecord(ProcessRecord&& other) noexcept
    : info(std::move(other.info)), job(std::exchange(other.job, nullptr)) {}

void AttachJobAndResume(ProcessRecord& record) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) {
    log::Warning(Site(__LINE__), L"Create job object failed:'{}'", GetSystemErrorText(GetLastError()));
  } else if (!AssignProcessToJobObject(job, record.info.process)) {
    const DWORD error = GetLastError();
    CloseHandle(job);
    log::Warning(Site(__LINE__), L"Assign process to job object failed:'{}'", GetSystemErrorText(error));
  } else {
    record.job = job;
  }
  ResumeThread(record.info.thread);
}

void Kill(const ProcessRecord& record, DWORD exit_code) {
  try {
    if (record.job) {
      const bool ended = TerminateJobObject(record.job, exit_code) != FALSE;
      log::Warning(Site(__LINE__), L"Job object terminated:'{}'", ended);
    } else {
      systools::TerminateProcessTree(record.info.process_id, exit_code);
    }
  } catch (const exceptions::detail::base& e) {
    log::Error(Site(__LINE__), e, L"Terminate process tree '{}' failed (PLX).", record.info.process_id);
  } catch (const std::exception& e) {
    log::Error(Site(__LINE__), e, L"Terminate process tree '{}' failed (STD).", record.info.process_id);
  }
}

DWORD BaseWaitTime(std::uint32_t timeout) { return timeout == 0xFFFFFFFF ? INFINITE : timeout * 1000; }

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

bool Defer(ActionGeneric& action, ActionContext& context, const std::wstring& path) {
  bool deferred = action.mStartType == StartType::PostUpdate;
  if (!deferred && action.mStartType == StartType::Auto) {
    const std::wstring waiting = file_steps::Pending(context, path, false);
    deferred = !waiting.empty() && file_steps::IsFile(waiting);
  }
  if (deferred) action.AddToPostUpdateList(context);
  return deferred;
}

DWORD LaunchAndWait(const std::wstring& command_line, DWORD wait, ProcessRecord& record, bool show_window) {
  systools::ProcessLauncher launcher(command_line, std::wstring(), show_window, &record.info);
  launcher.Start();
  AttachJobAndResume(record);
  return launcher.Wait(wait);
}

std::wstring ToolForPlatform(ActionContext& context, std::uint32_t platform, const std::wstring& tool32,
                             const std::wstring& tool64) {
  if (platform == environment::x86) return file_steps::Expand(context, tool32);
  if (platform == environment::x64 || platform == environment::arm64) return file_steps::Expand(context, tool64);
  return {};
}

std::wstring DebugOption() { return log::GetFileLevel() == 0 ? L"/debug " : L""; }

}  // namespace plx::repository::program_steps
