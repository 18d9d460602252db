#include "base/helpers/co_initializer.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/wrappers/com_ptr.h"
#include "platform/com/com.h"
#include "platform/base/wide.h"
#include "script/actions/shell/shell_actions.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"
#include "system/processes/services/task_scheduler.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "C08E4A9F", line); }

constexpr std::uint32_t kDescriptionId = 25531;

std::wstring TaskName(IRegisteredTask* task) {
  BSTR name = nullptr;
  const HRESULT hr = task->get_Name(&name);
  if (FAILED(hr)) throw exceptions::error(hr, "Unable to get name for registered task!");
  std::wstring out = name ? name : L"";
  SysFreeString(name);
  return out;
}

}  // namespace

void ActionDeleteScheduledTask::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  action_xml::ChildText(element, "folder", mFolder);
  action_xml::ChildText(element, "name", mName);
}

void ActionDeleteScheduledTask::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  if (!mFolder.empty()) action_xml::AppendChild(element, "folder", mFolder);
  if (!mName.empty()) action_xml::AppendChild(element, "name", mName);
  SaveCommon(element);
}

std::int32_t ActionDeleteScheduledTask::Execute(ActionContext& context) {
  if (mStartType == StartType::PostUpdate) {
    AddToPostUpdateList(context);
    return 0;
  }
  const std::wstring folder = context.mSymbols.ExpandPath(mFolder);
  const std::wstring name = context.mSymbols.ExpandPath(mName);
  try {
    const wrappers::co_initializer com(COINIT_MULTITHREADED);
    systools::TaskScheduler scheduler;
    scheduler.Connect();
    if (!name.empty()) {
      scheduler.DeleteTask(folder, name);
    } else {
      for (const systools::ScheduledTask& task : scheduler.EnumerateTasks(folder)) {
        scheduler.DeleteTask(folder, TaskName(task.Task()));
      }
      scheduler.DeleteFolder(folder);
    }
  } catch (const exceptions::error& e) {
    log::Warning(Site(__LINE__), L"Scheduled task '{}\\{}' was not deleted. Error code: 0x{:08X}!", folder, name,
                 static_cast<std::uint32_t>(e.code()));
    return e.code();
  }
  log::Info(Site(__LINE__), L"Scheduled task '{}\\{}' was successfully deleted.", folder, name);
  return 0;
}

std::wstring ActionDeleteScheduledTask::GetDescription(ActionContext& context) {
  return FormatDescription(kDescriptionId, context.mLanguage, context.mSymbols.ExpandPath(mFolder),
                           context.mSymbols.ExpandPath(mName));
}

bool ActionDeleteScheduledTask::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  const auto* that = dynamic_cast<ActionDeleteScheduledTask*>(other.get());
  return that && platform::iequals(that->mFolder, mFolder) && platform::iequals(that->mName, mName);
}

}  // namespace plx::repository
