// The factory that turns action element names into new, unloaded action objects, and the reading and
// writing of action lists. Names are matched exactly (case-sensitive). The engine derives its own factory,
// which replaces or adds entries after the base registrations.
//
// Threading: filled by its constructor, read-only afterwards; lists load on the engine's thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/actions/action.h"

namespace plx::repository {

using ActionCreator = std::shared_ptr<IAction> (*)();

class ActionsFactory {
 public:
  // The base registrations.
  ActionsFactory();

  // Raises plx::exceptions::error (-1) "ActionsFactory: no parser was found for '{}' action!".
  std::shared_ptr<IAction> Create(std::wstring_view name) const;
  bool Knows(std::wstring_view name) const { return creators_.find(name) != creators_.end(); }
  const std::map<std::wstring, ActionCreator, std::less<>>& creators() const { return creators_; }

 protected:
  // Stores the creator of T under the name a temporary T gives, replacing an earlier one.
  template <class T>
  void Register() {
    creators_[T().GetName()] = [] { return std::shared_ptr<IAction>(std::make_shared<T>()); };
  }
  // Drops the entry of `name`: Create then raises its "no parser" error for it (a factory that cannot make
  // a kind).
  void Unregister(std::wstring_view name) {
    const auto found = creators_.find(name);
    if (found != creators_.end()) creators_.erase(found);
  }

 private:
  std::map<std::wstring, ActionCreator, std::less<>> creators_;  // found by a view: no text made per lookup
};

// A new action of the element name through the context's factory; the factory's "no parser" error for an
// unknown name and for a context without a factory.
std::shared_ptr<IAction> CreateAction(ActionContext& context, const wchar_t* name);

// Creates and loads each element child of `list` and appends it to `actions`; a child whose creation or
// Load raises a framework exception is logged as a warning and left out.
void ParseActionList(pugi::xml_node list, std::vector<std::shared_ptr<IAction>>& actions, ActionContext& context);
// Appends one element per action to `list`, each filled by the action's Save.
void SaveActionList(const std::vector<std::shared_ptr<IAction>>& actions, pugi::xml_node list);

// Orders the actions by their order numbers, ascending; equal numbers keep their order.
void OrderActions(std::vector<std::shared_ptr<IAction>>& actions);

// The common fields of an action of the factory (every registered class derives from ActionGeneric).
ActionGeneric& Generic(IAction& action);

}  // namespace plx::repository
