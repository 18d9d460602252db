// The hardware facts event: the machine's model, firmware, processors, memory and screen in a
// `HardwareInfo` message, carried as the blob (type 1) of a telemetry event of type 28.1. Unchanged hardware
// gives byte-identical blobs, which lets the record sender skip a repeated report.
//
// Threading: any thread; the fallback processor detection runs once per process.
#pragma once

#include <memory>

#include "telemetry/client/tolbin_event.h"

namespace plx::tolbin_client {

// Always an event; facts that cannot be read are left unset.
std::shared_ptr<ITolbinEvent> MakeHardwareFactsEvent();

}  // namespace plx::tolbin_client
