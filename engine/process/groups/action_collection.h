// The actions a setup operation is to run, ordered by their order numbers; an action added with an order
// equal to others goes after them, so equal orders keep the order in which they were collected.
//
// Threading: one thread, the one that runs the setup operation.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "script/actions/action.h"

namespace plx::mervik {

using ActionCollection = std::multimap<std::uint32_t, std::shared_ptr<repository::IAction>>;

// Adds `action` after every action of the same order (an action of another class than the factory's has
// order 0).
inline void AddAction(ActionCollection& actions, const std::shared_ptr<repository::IAction>& action) {
  const auto* generic = dynamic_cast<const repository::ActionGeneric*>(action.get());
  actions.emplace(generic ? generic->mOrder : 0u, action);
}

}  // namespace plx::mervik
