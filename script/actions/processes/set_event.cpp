#include <string>

#include "base/log/front_end.h"
#include "base/root/objects/shared_objects.h"
#include "framework/strings/conversions.h"
#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "platform/machine/time/time.h"
#include "platform/base/wide.h"
#include "script/actions/processes/process_actions.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "2B7D4F61", line); }

constexpr DWORD kPollMs = 100;

ULONGLONG Ticks() {
  ULONGLONG now = 0;
  QueryUnbiasedInterruptTime(&now);
  return now;
}

}  // namespace

void ActionSetEvent::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  std::wstring text;
  if (action_xml::ChildText(element, "event-id", text)) {
    mEventId = xml::ReadNumber(text);
  } else if (!action_xml::ChildText(element, "event-name", mEventName)) {
    log::Error(Site(__LINE__), L"'{}' element does not include valid 'event-id' or 'event-name' element!",
               xml::Name(element));
  }
  if (!action_xml::ChildText(element, "event-state", mEventState)) {
    log::Error(Site(__LINE__), L"'{}' element does not include valid 'event-state' element!", xml::Name(element));
  }
}

void ActionSetEvent::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  if (mEventId != 0) {
    action_xml::AppendChild(element, "event-id", std::to_wstring(mEventId));
  } else {
    action_xml::AppendChild(element, "event-name", mEventName);
  }
  action_xml::AppendChild(element, "event-state", mEventState);
  SaveCommon(element);
}

bool ActionSetEvent::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  // Both keys: two actions for different events are never duplicates.
  auto* that = dynamic_cast<ActionSetEvent*>(other.get());
  return that && that->mEventId == mEventId && that->mEventName == mEventName;
}

std::int32_t ActionSetEvent::Execute(ActionContext& context) {
  if (mStartType == StartType::PostUpdate) {
    AddToPostUpdateList(context);
    return 0;
  }
  const std::wstring kind = GetName();
  const bool by_id = mEventId != 0;
  // The event as log lines name it: "secure event <id>" or "global event '<name>'".
  const std::wstring what = by_id ? L"secure event " + std::to_wstring(mEventId) : L"global event '" + mEventName + L"'";
  DWORD result = 0;
  HANDLE event = by_id ? root::OpenSharedEvent(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, mEventId, TRUE)
                       : OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, mEventName.c_str());
  if (!event) {
    result = GetLastError();
    log::Error(Site(__LINE__), L"{}: {} cannot be opened with code {}", kind, what, result);
  } else {
    const bool signal = platform::iequals(mEventState, L"Signaled");
    const bool reset = platform::iequals(mEventState, L"Nonsignaled");
    if (!signal && !reset) {
      log::Error(Site(__LINE__), L"{}: action includes unsupported 'event-state' value '{}'", kind, mEventState);
      result = ERROR_NOT_SUPPORTED;
    } else if (!(signal ? SetEvent(event) : ResetEvent(event))) {
      result = GetLastError();
      log::Error(Site(__LINE__), L"{}: {} was not {} with code {}", kind, what, signal ? L"set" : L"reset", result);
    } else {
      log::Info(Site(__LINE__), L"{}: {} has been successully {}", kind, what, signal ? L"set" : L"reset");
      if (mTimeout != 0) {
        const ULONGLONG start = Ticks();
        bool seen = false;
        if (signal) {
          const std::uint32_t rounds = mTimeout * 10;
          for (std::uint32_t round = 0; round < rounds && !seen; ++round) {
            // No longer signalled: a listener consumed or reset it.
            if (WaitForSingleObject(event, 0) != WAIT_OBJECT_0) {
              seen = true;
            } else {
              Sleep(kPollMs);
            }
          }
        } else {
          seen = WaitForSingleObject(event, mTimeout * 1000) == WAIT_OBJECT_0;
        }
        const ULONGLONG elapsed_ms = (Ticks() - start) / 10000;
        if (seen) {
          log::Notice(Site(__LINE__), L"{}: action was successfully waiting for {} pulse for {} ms", kind, what,
                      elapsed_ms);
        } else {
          log::Warning(Site(__LINE__), L"{}: action was not successful in waiting for {} pulse for {} ms", kind, what,
                       elapsed_ms);
        }
      }
    }
    CloseHandle(event);
  }
  if (result != 0 && mStartType == StartType::Auto) AddToPostUpdateList(context);
  return static_cast<std::int32_t>(result);
}

}  // namespace plx::repository
