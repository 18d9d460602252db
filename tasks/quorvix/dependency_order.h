// The order of dependency lists: a depth-first walk along "A lists B" that puts every type after the types it
// lists (post-order), following only the types the caller knows.
//
// Thread safety: stateless; the caller guards what `listed` reads.
#pragma once

#include <functional>
#include <optional>

#include "tasks/quorvix/interfaces.h"

namespace plx::quorvix::detail {

// `listed` gives a known type's list and null for a type that is not followed. Walks from each root in turn;
// nothing (std::nullopt) when the lists reachable from them form a cycle.
std::optional<std::vector<type_id>> dependency_order(const std::vector<type_id>& roots,
                                                     const std::function<const dependency_list*(type_id)>& listed);

}  // namespace plx::quorvix::detail
