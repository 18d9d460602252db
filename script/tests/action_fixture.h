// Actions in the script tests: a context with the base factories on a fresh machine, loading one action
// from XML text, and the plain loop that runs a list as the engine will (skipping on a false
// post-condition, stopping on an important failure).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/actions/actions_factory.h"
#include "script/conditions/conditions_factory.h"
#include "script/context/contexts.h"
#include "script/tests/condition_xml.h"
#include "script/tests/script_log.h"
#include "tests/support/machine_fixture.h"

namespace plx::repository::testing {

inline std::shared_ptr<IAction> LoadAction(const std::string& xml, ActionContext& context) {
  pugi::xml_document document;
  const pugi::xml_node element = Parse(document, xml);
  std::shared_ptr<IAction> action = CreateAction(context, strings::to_wide_utf8(element.name()).c_str());
  action->Load(element, context);
  return action;
}

inline std::string SavedAction(IAction& action) {
  pugi::xml_document document;
  pugi::xml_node element = document.append_child("x");
  action.Save(element);
  return Text(element);
}

template <class T>
std::shared_ptr<T> Load(const std::string& xml, ActionContext& context) {
  auto action = std::dynamic_pointer_cast<T>(LoadAction(xml, context));
  EXPECT_TRUE(action) << xml;
  return action;
}

// The engine's list runner in small: 0, or the result of the first important failure.
inline std::int32_t RunList(const std::vector<std::shared_ptr<IAction>>& list, ActionContext& context) {
  context.mCommitted = false;
  for (const auto& action : list) {
    ActionGeneric& generic = Generic(*action);
    if (generic.mPostCondition && !generic.mPostCondition->Evaluate(context)) continue;
    const std::int32_t result = action->Execute(context);
    if (result != 0 && generic.mImportant) return result;
  }
  return 0;
}

class ActionTest : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    StartRecording();
    owned = std::make_unique<ActionContext>();
    Context().mConditionsFactory = std::make_shared<ConditionsFactory>();
    Context().mActionsFactory = std::make_shared<ActionsFactory>();
    Context().mSymbols.SetSymbol(L"%DIR%", L"C:\\Dir", kSymbolPath);
  }
  void TearDown() override {
    owned.reset();
    machine_test::TearDown();
  }
  ActionContext& Context() { return *owned; }
  std::unique_ptr<ActionContext> owned;
};

}  // namespace plx::repository::testing
