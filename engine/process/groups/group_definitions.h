// The install groups of a run's loaded definitions: the script model's product definition, with the groups,
// actions and expand-symbol aliases kept per part. Filled when the run reads the group definitions; until
// then a run holds none.
//
// Threading: owned by the process object; used on the run's main thread.
#pragma once

#include "engine/definitions/product_definition.h"

namespace plx::mervik {

using GroupDefinitions = ProductDefinition;

}  // namespace plx::mervik
