// What the telemetry record fuzz targets stand on: a fresh simulated machine, a settings module local to the
// process (the client log's), and the two record formats registered.
#pragma once

#include "script/fuzz/fuzz_machine.h"
#include "telemetry/client/tests/support/local_settings.h"
#include "telemetry/records/formats/record_registry.h"

namespace plx::tolbin_client::fuzzing {

inline void SetUpRecordFuzzing() {
  repository::fuzzing::AttachFuzzMachine();
  testing::StoreLocalSettingsConfig();
  RegisterRecordFormats();
}

}  // namespace plx::tolbin_client::fuzzing
