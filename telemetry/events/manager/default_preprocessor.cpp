// The default preprocessor (see default_preprocessor.h).
#include "telemetry/events/manager/default_preprocessor.h"

#include "framework/exceptions/exceptions.h"
#include "platform/base/wide.h"
#include "telemetry/events/identities.h"

namespace plx::event_manager::detail {

// Watches events on their way to the consumers and derives a user identity from one particular
// type, handing it back to the manager as a new request.
const std::wstring kInternalUuidParameter = L"internal::uuid";

bool DefaultPreprocessor::OnNewEvent(IEventManager& manager, const std::shared_ptr<const IEvent>& event) {
  if (event->GetType() != EventType{-1, 1, 3}) return true;
  const CustomParams& params = event->GetCustomParams();
  const auto found = params.find(kInternalUuidParameter);
  if (found == params.end()) {
    // The manager's chain logs this error and treats the event as passed, so consumers still
    // receive it.
    throw exceptions::error("'" + platform::to_utf8(kInternalUuidParameter) + "' event parameter not found.");
  }
  // Uses the event's session, which may differ from this process's. An empty text gives an
  // identity whose GetUuid answers false.
  manager.SetUserIdentity(event->GetSessionId(), std::make_shared<UserIdentity>(found->second.string_value, L""));
  return true;
}

}  // namespace plx::event_manager::detail
