// Registers the client-parameters schema while the module that links this object initialises.
#include "messages/ipm/schema_registration.h"

namespace {

[[maybe_unused]] const bool schema_registered = (plx::messages::ipm::register_client_parameters_schema(), true);

}  // namespace
