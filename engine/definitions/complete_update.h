// "CompleteUpdate.xml" in the setup folder: the actions deferred to the post-update run, one list per part
// (docs/formats/complete-update.md). The engine merges the run's deferred actions into it after running
// its lists; the complete-update operation reads it back, runs it and deletes it.
//
// Threading: the engine's thread.
#pragma once

#include <string>

#include "engine/definitions/product_definition.h"

namespace plx::mervik {

// "%SETUPPATH%\CompleteUpdate.xml" expanded in the state.
std::wstring CompleteUpdatePath(MervikState& state);

// Merges the state's post-update list into the file: each deferred action under its part (a group's name
// mapped to its part through the definitions), replacing the older actions equal to it. Raises
// plx::exceptions::error "Action list cannot be saved to '{}' file!" when the file cannot be written.
void SavePostUpdateList(MervikState& state, const ProductDefinition& definitions);

// The file's actions of every part (each carrying its part), ordered by their order numbers (equal ones
// part by part in ascending name order, then in document order); the file is deleted, also one that is not
// well-formed. Raises plx::exceptions::error "PerformCompleteUpdate: unable to open file '{}'!" and
// "PerformCompleteUpdate action list is empty!".
ActionList ReadCompleteUpdate(MervikState& state);

}  // namespace plx::mervik
