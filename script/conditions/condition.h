// The condition of an install script: one XML element whose name is the kind and whose attributes (or, for
// the logical kinds, child elements) are its parameters. A condition is created by name through the
// context's factory, loaded once, and may be evaluated any number of times against the current state.
//
// Conditions are made with std::make_shared of their concrete class and held through
// std::shared_ptr<ICondition>; the interface has no virtual destructor, so nothing may delete through it.
//
// Threading: one thread, the one that runs the engine's operation.
#pragma once

#include <memory>

#include <pugixml.hpp>

namespace plx::repository {

class ConditionContext;

class ICondition {
 public:
  virtual const wchar_t* GetName() = 0;
  // Raises plx::exceptions::error for a missing required attribute.
  virtual void Load(pugi::xml_node element, ConditionContext& context) = 0;
  // Names the given element after the kind and appends the kind's attributes (and children).
  virtual void Save(pugi::xml_node element) = 0;
  virtual bool Evaluate(ConditionContext& context) = 0;

 protected:
  ~ICondition() = default;
};

// A new condition of the element name through the context's factory; raises the factory's "no parser" error
// for an unknown name (and for a context without a factory).
std::shared_ptr<ICondition> CreateCondition(ConditionContext& context, const wchar_t* name);

// The inverted twin of a positive kind T: it loads T, by T's name through the context's factory so that an
// engine override of T is used, from the negation's own element, saves T's form under the negation's
// name and evaluates to T's inverse. Nothing is caught here.
template <class T>
class ConditionNotFactory : public ICondition {
 public:
  void Load(pugi::xml_node element, ConditionContext& context) override {
    inner = CreateCondition(context, T::kName);
    inner->Load(element, context);
  }
  void Save(pugi::xml_node element) override;
  bool Evaluate(ConditionContext& context) override { return !inner->Evaluate(context); }

  std::shared_ptr<ICondition> inner;
};

namespace detail {
void RenameElement(pugi::xml_node& element, const wchar_t* name);
}

template <class T>
void ConditionNotFactory<T>::Save(pugi::xml_node element) {
  inner->Save(element);
  detail::RenameElement(element, GetName());
}

// Declares a negation class `Name` of `Positive` with the element name `text`.
#define PLX_CONDITION_NEGATION(Name, Positive, text)            \
  class Name : public ConditionNotFactory<Positive> {           \
   public:                                                      \
    static constexpr const wchar_t* kName = text;               \
    const wchar_t* GetName() override { return kName; }         \
  }

}  // namespace plx::repository
