#include <memory>
#include <string>
#include <vector>

#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/machine/sessions/session_processes.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "script/actions/files/file_steps.h"
#include "script/actions/processes/process_actions.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"
#include "system/processes/processes.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "91C5E2A8", line); }

constexpr std::uint32_t kClosingProcess = 25524;
constexpr DWORD kOpenAccess = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE;
constexpr DWORD kEndWaitMs = 5000;

using file_steps::Expand;

struct ProcessList {
  PWTS_PROCESS_INFOW entries = nullptr;
  DWORD count = 0;
  ~ProcessList() { WTSFreeMemory(entries); }
};

struct Kept {
  DWORD pid;
  std::wstring image;
  systools::process_handle handle;
};

}  // namespace

void ActionCloseProcess::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  action_xml::ChildText(element, "name", mName);
  action_xml::ChildText(element, "path", mPath);
}

void ActionCloseProcess::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  if (!mName.empty()) action_xml::AppendChild(element, "name", mName);
  if (!mPath.empty()) action_xml::AppendChild(element, "path", mPath);
  SaveCommon(element);
}

std::wstring ActionCloseProcess::GetDescription(ActionContext& context) {
  const std::wstring shown = mName.empty() ? files::get_file_name(mPath) : mName;
  if (shown.empty()) return {};
  return FormatDescription(kClosingProcess, context.mLanguage, shown);
}

bool ActionCloseProcess::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  // Both keys: two actions that share a name but close different paths are different actions.
  auto* that = dynamic_cast<ActionCloseProcess*>(other.get());
  return that && platform::iequals(that->mName, mName) && platform::iequals(that->mPath, mPath);
}

std::int32_t ActionCloseProcess::Execute(ActionContext& context) {
  std::wstring name = Expand(context, mName);
  const std::wstring path = Expand(context, mPath);
  if (name.empty() && path.empty()) {
    log::Error(Site(__LINE__), "ActionCloseProcess: Missing required arguments!");
    throw exceptions::error(ERROR_INVALID_PARAMETER, "ActionCloseProcess: Missing required arguments!");
  }
  log::Info(Site(__LINE__), "ActionCloseProcess: Closing following processes (name: '{}', path: '{}')", name, path);
  if (name.empty()) name = files::get_file_name(path);

  ProcessList list;
  if (!WTSEnumerateProcessesW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &list.entries, &list.count)) {
    throw exceptions::error(static_cast<int>(GetLastError()), "Unable to enumerate processes!");
  }
  std::vector<Kept> kept;
  for (DWORD i = 0; i < list.count; ++i) {
    const WTS_PROCESS_INFOW& entry = list.entries[i];
    if (!entry.pProcessName || !platform::iequals(entry.pProcessName, name)) continue;
    systools::process_handle handle(OpenProcess(kOpenAccess, FALSE, entry.ProcessId));
    if (!handle) {
      const DWORD error = GetLastError();
      if (error == ERROR_INVALID_PARAMETER) continue;  // it has ended meanwhile
      throw exceptions::error(static_cast<int>(error), "Unable to open process!");
    }
    if (!path.empty()) {
      try {
        if (!platform::iequals(systools::GetProcessImagePath(entry.ProcessId), path)) continue;
      } catch (const std::exception& e) {
        log::Error(Site(__LINE__), e, "ActionCloseProcess: Unable to inspect process {} ({})!", entry.ProcessId,
                   std::wstring(entry.pProcessName));
        continue;
      }
    }
    kept.push_back(Kept{entry.ProcessId, entry.pProcessName, std::move(handle)});
  }

  std::vector<HANDLE> handles;
  for (const Kept& record : kept) {
    handles.push_back(record.handle.get());
    if (TerminateProcess(record.handle.get(), 0)) {
      log::Info(Site(__LINE__), "ActionCloseProcess: Terminating process {} ({})...", record.pid, record.image);
    } else {
      log::Notice(Site(__LINE__), "ActionCloseProcess: Unable to terminate process {} ({})! Error code: {}",
                  record.pid, record.image, GetSystemErrorText(GetLastError()));
    }
  }
  // With no record there is nothing to wait for: the success below.
  const DWORD waited = handles.empty() ? WAIT_OBJECT_0
                                       : WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(),
                                                                TRUE, kEndWaitMs);
  if (waited == WAIT_TIMEOUT) {
    log::Error(Site(__LINE__), "ActionCloseProcess: Waiting for processes to terminate reached timeout after 5000 ms!");
    return static_cast<std::int32_t>(ERROR_TIMEOUT);
  }
  if (!handles.empty() && waited > handles.size() - 1) {
    const DWORD error = GetLastError();
    log::Error(Site(__LINE__), "ActionCloseProcess: The wait for processes to terminate failed! Error code {}",
               GetSystemErrorText(error));
    return static_cast<std::int32_t>(error);
  }
  log::Info(Site(__LINE__), "ActionCloseProcess: All processes has been successfully terminated.");
  return 0;
}

}  // namespace plx::repository
