// The factory that turns condition element names into new, unloaded condition objects. Names are matched
// exactly (case-sensitive). The engine derives its own factory and replaces or adds entries.
//
// Threading: filled by its constructor, read-only afterwards; any thread may then create.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "script/conditions/condition.h"

namespace plx::repository {

class ConditionsFactory {
 public:
  using Creator = std::shared_ptr<ICondition> (*)();

  // The base registrations.
  ConditionsFactory();

  // Raises plx::exceptions::error (-1) "ConditionsFactory: no parser was found for '{}' condition!".
  std::shared_ptr<ICondition> Create(const std::wstring& name) const;
  bool Knows(const std::wstring& name) const { return creators_.count(name) != 0; }
  std::size_t size() const { return creators_.size(); }

 protected:
  // Stores the creator of T under T's element name, replacing an earlier one.
  template <class T>
  void Register() {
    creators_[T::kName] = [] { return std::shared_ptr<ICondition>(std::make_shared<T>()); };
  }

 private:
  std::map<std::wstring, Creator> creators_;
};

}  // namespace plx::repository
