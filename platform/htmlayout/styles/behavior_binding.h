// Behaviours named by the `behavior` property: after the styles are resolved, each element's winning
// `behavior` value (names separated by blanks or commas, a leading "~" ignored) is compared with what it
// has: names that came are attached in order (the window's callback answers the attach-behaviour
// notification with a procedure, a tag and a mask; `clickable` is the built-in clickable behaviour), names
// that went are detached, the rest stay. An element styled for the first time then runs its `assigned!`
// script. Detaching on deletion, content replacement and reload is the tree's (detach_all_handlers).
//
// Threading: the view's thread; callbacks may change the tree or end the window during an update.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/htmlayout/tree/view.h"

namespace plx::htmlayout {

// The names of a `behavior` value, in order, each once.
std::vector<std::string> behavior_names(std::wstring_view value);

// Whether the built-in clickable behaviour is attached to `e` (a press and release on it click it).
bool is_clickable(const element& e);

// Resolves the view's styles if they changed, then binds behaviours and runs first `assigned!` scripts;
// repeated (a few passes at most) while callbacks change the tree. Handlers may update again (a load they
// start does); such nested updates are bounded.
void update_view(view& v);

}  // namespace plx::htmlayout
