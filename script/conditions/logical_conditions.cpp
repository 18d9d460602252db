/*
 * Builds, saves and evaluates the tree of nested conditions: and, or, not and the boolean
 * constant, plus the child-list helpers that "for-each" shares. Loading walks down the XML,
 * creating each child by its element name through the context's factory and then calling its Load,
 * which may recurse into the same helpers. A per-thread counter limits that recursion. A child
 * that raises while loading is logged by its parent and does not stop the rest of the script from
 * loading.
 */
#include "script/conditions/logical_conditions.h"

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "script/conditions/conditions_factory.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repcond", "7E10B4A1", line); }

// The depth of condition elements being loaded inside each other on this thread; the script's nesting never
// sets the depth of the recursion.
constexpr int kMaxNesting = 64;
// Must return to its earlier value after each child, including one that raises; NestedLoad sees to
// that.
thread_local int loading_depth = 0;

struct NestedLoad {
  NestedLoad() {
    // Checked before the increment: a constructor that throws gets no destructor call, so the
    // count stays balanced. With 64 loads open, the next one raises, and the parent that tried it
    // logs the error.
    if (loading_depth >= kMaxNesting) {
      throw exceptions::error(exceptions::error_formatted, -1, "Conditions nested deeper than {} elements!", kMaxNesting);
    }
    ++loading_depth;
  }
  ~NestedLoad() { --loading_depth; }
  NestedLoad(const NestedLoad&) = delete;
  NestedLoad& operator=(const NestedLoad&) = delete;
};

}  // namespace

namespace detail {
// Lets the template in condition.h rename an element without including the XML helpers. It has to
// run after the inner Save, which has already written the positive kind's name.
void RenameElement(pugi::xml_node& element, const wchar_t* name) { xml::SetName(element, name); }
}  // namespace detail

std::shared_ptr<ICondition> CreateCondition(ConditionContext& context, const wchar_t* name) {
  if (!context.mConditionsFactory) {
    throw exceptions::error(exceptions::error_formatted, -1,
                            L"ConditionsFactory: no parser was found for '{}' condition!", std::wstring(name));
  }
  return context.mConditionsFactory->Create(name);
}

// Appends to the list without clearing it, so a condition must be loaded only once.
void LoadChildConditions(pugi::xml_node element, ConditionContext& context,
                         std::vector<std::shared_ptr<ICondition>>& children) {
  for (pugi::xml_node child : element.children()) {
    // Comments and text between the elements are not conditions.
    if (child.type() != pugi::node_element) continue;
    try {
      // Declared inside the try block so that exceeding the depth limit costs only this child, and
      // released before the next sibling starts.
      const NestedLoad nested;
      std::shared_ptr<ICondition> condition = CreateCondition(context, xml::Name(child).c_str());
      condition->Load(child, context);
      // Added only after Load has succeeded, so a child that failed halfway never enters the list.
      children.push_back(std::move(condition));
    } catch (const exceptions::detail::base& e) {
      log::Warning(Site(__LINE__), "{}", e.what());
    }
  }
}

void SaveChildConditions(pugi::xml_node element, const std::vector<std::shared_ptr<ICondition>>& children) {
  for (const std::shared_ptr<ICondition>& child : children) child->Save(element.append_child(pugi::node_element));
}

// Evaluates in document order and stops at the first false, so later children may not run at all.
// An empty list is true.
bool EvaluateAll(const std::vector<std::shared_ptr<ICondition>>& children, ConditionContext& context) {
  for (const std::shared_ptr<ICondition>& child : children) {
    if (!child->Evaluate(context)) return false;
  }
  return true;
}

void ConditionAnd::Load(pugi::xml_node element, ConditionContext& context) {
  LoadChildConditions(element, context, children);
}

void ConditionAnd::Save(pugi::xml_node element) {
  xml::SetName(element, kName);
  SaveChildConditions(element, children);
}

bool ConditionAnd::Evaluate(ConditionContext& context) { return EvaluateAll(children, context); }

void ConditionOr::Load(pugi::xml_node element, ConditionContext& context) {
  LoadChildConditions(element, context, children);
}

void ConditionOr::Save(pugi::xml_node element) {
  xml::SetName(element, kName);
  SaveChildConditions(element, children);
}

bool ConditionOr::Evaluate(ConditionContext& context) {
  // An empty "or" is true, like an empty "and"; falling through the loop would give false.
  if (children.empty()) return true;
  for (const std::shared_ptr<ICondition>& child : children) {
    if (child->Evaluate(context)) return true;
  }
  return false;
}

void ConditionNot::Load(pugi::xml_node element, ConditionContext& context) {
  const std::size_t count = xml::CountElements(element);
  // Raised outside the try block below, so a wrong child count reaches the caller, while a failure
  // of the child itself is only logged here.
  if (count != 1) {
    throw exceptions::error(exceptions::error_formatted, -1, "ConditionNot: not just one child is present ({})!",
                            count);
  }
  // Filters by node type because a comment may stand before the element.
  pugi::xml_node child = element.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; });
  try {
    const NestedLoad nested;
    inner = CreateCondition(context, xml::Name(child).c_str());
    inner->Load(child, context);
  } catch (const exceptions::detail::base& e) {
    log::Warning(Site(__LINE__), "{}", e.what());
  }
}

void ConditionNot::Save(pugi::xml_node element) {
  xml::SetName(element, kName);
  pugi::xml_node child = element.append_child(pugi::node_element);
  if (inner) {
    inner->Save(child);
    return;
  }
  // A "not" without its child is false; an empty "not" would be dropped on reading, which turns a false
  // member of an and-list into no member at all, so it is saved as the negation of true.
  ConditionBoolean constant;
  constant.value = true;
  constant.Save(child);
}

// Without an inner condition the result is false, not the inverse of a missing value.
bool ConditionNot::Evaluate(ConditionContext& context) { return inner && !inner->Evaluate(context); }

void ConditionBoolean::Load(pugi::xml_node element, ConditionContext&) {
  const std::optional<std::wstring> text = xml::Attribute(element, L"value");
  if (!text) {
    // Logged rather than raised, so the element stays in its parent's list as a false member
    // instead of being left out.
    log::Error(Site(__LINE__), "'boolean' element does not include valid 'value' attribute!");
    value = false;
    return;
  }
  const wchar_t first = text->empty() ? L'\0' : (*text)[0];
  // Only the first character decides: "yes", "True" and "1" are true, while "false", "0" and an
  // empty text are false.
  value = first == L'1' || first == L't' || first == L'T' || first == L'y' || first == L'Y';
}

void ConditionBoolean::Save(pugi::xml_node element) {
  xml::SetName(element, kName);
  // Writes one fixed spelling, so a value loaded from "Y" is saved as "true" and reads back the
  // same.
  xml::AppendAttribute(element, L"value", value ? L"true" : L"false");
}

}  // namespace plx::repository
