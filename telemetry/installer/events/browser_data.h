// The browser facts of the offer events: the values of a fixed table of browser registry keys (under
// HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER), the reactivation brand and value of the browser's update client,
// and the machine id (docs/formats/installer-events.md lists the table).
//
// Threading: any thread; reads the registry only.
#pragma once

#include "telemetry/installer/events/installer_events.h"

namespace plx::antivirus::events {

// Adds fields 1 to 4 to `message`; missing or mistyped values are skipped without a message.
void CollectBrowserData(Offers& message);

}  // namespace plx::antivirus::events
