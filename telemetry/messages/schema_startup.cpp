// Registers the telemetry schemas while the module that links this object initialises.
#include "telemetry/messages/schema_registration.h"

namespace {

[[maybe_unused]] const bool schemas_registered = (plx::telemetry::messages::register_telemetry_schemas(), true);

}  // namespace
