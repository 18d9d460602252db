// The install groups of a run's loaded definitions: their actions and the expand-symbol aliases kept per
// part. Filled when the run reads the group definitions; until then a run holds none.
//
// Threading: owned by the process object; used on the run's main thread.
#pragma once

namespace plx::mervik {

struct GroupDefinitions {};

}  // namespace plx::mervik
