#include "engine/state/conditions/conditions_factory_ex.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <pugixml.hpp>

#include "base/log/tests/recording_logger.h"
#include "engine/state/conditions/edition_mapping.h"
#include "engine/state/mervik_state.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "script/conditions/logical_conditions.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

class Callback : public IConditionCallback {
 public:
  std::int32_t GetCurrentEdition() override { return installed; }
  bool IsAutoDeploymentBlacklisted(const std::wstring& group) override { return group == L"banned"; }
  std::int32_t installed = -1;
};

int Logged(const std::wstring& text, int level) {
  int n = 0;
  for (const auto& call : log::testing::calls_snapshot()) {
    n += call.level == level && (call.wide == text || call.text == strings::to_narrow_utf8(text));
  }
  return n;
}

class EngineConditions : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    log::testing::calls().clear();
    log::testing::process_logger()->threshold = log::level::debug;
    state = std::make_unique<MervikState>();
    state->condition_callback = &callback;
  }
  void TearDown() override {
    state.reset();
    machine_test::TearDown();
  }
  // The container of the scripts around `xml`, loaded and evaluated in `context` (the engine state by default).
  bool Evaluate(const std::string& xml, repository::ConditionContext* context = nullptr) {
    repository::ConditionContext& in = context ? *context : *state;
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(("<condition>" + xml + "</condition>").c_str()));
    repository::ConditionAnd list;
    list.Load(document.document_element(), *state);
    EXPECT_EQ(list.children.size(), 1u) << xml;
    return list.Evaluate(in);
  }
  Callback callback;
  std::unique_ptr<MervikState> state;
};

TEST_F(EngineConditions, TheStateIsAnEngineContext) {
  EXPECT_EQ(state->mLanguage, 0x0400);
  EXPECT_EQ(state->mSymbols.table().count(L"%SYS%"), 1u);
  const repository::ConditionsFactory* factory = state->mConditionsFactory.get();
  ASSERT_NE(factory, nullptr);
  EXPECT_NE(dynamic_cast<ConditionsFactoryEx::ConditionIsRebootNeededEx*>(factory->Create(L"is-reboot-needed").get()),
            nullptr);
  for (const wchar_t* name : {L"set-selected", L"is-commandline-parameter", L"is-edition", L"is-previous-edition",
                              L"is-group-blacklisted", L"is-group-installed", L"is-mode", L"is-operation"}) {
    EXPECT_TRUE(factory->Knows(name)) << strings::to_narrow_utf8(name);
  }
  EXPECT_EQ(factory->size(), repository::ConditionsFactory().size() + 8);
}

struct Case {
  const char* xml;
  bool result;
};

TEST_F(EngineConditions, ModesAndOperations) {
  state->start_mode = 14;
  state->operation = 10;
  const Case cases[] = {
      {"<is-mode name='sfxClear'/>", true},
      {"<is-mode name='SFXCLEAR'/>", true},
      {"<is-mode name='sfxLite'/>", false},
      {"<is-not-mode name='none'/>", true},
      {"<is-operation name='updateVps'/>", true},
      {"<is-operation name='updateProgram'/>", true},
      {"<is-operation name='UPDATEPROGRAM'/>", true},
      {"<is-operation name='install'/>", false},
      {"<is-not-operation name='install'/>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(Evaluate(c.xml), c.result);
  }
  state->command_line.Parse(L"setup.exe /online_installer", true);
  EXPECT_TRUE(Evaluate("<is-mode name='sfxlite'/>"));
  state->start_mode = 11;
  state->command_line.Parse(L"setup.exe", true);
  EXPECT_TRUE(Evaluate("<is-mode name='sfxLite'/>"));
  state->operation = 7;
  EXPECT_TRUE(Evaluate("<is-operation name='updateVps'/>"));
  EXPECT_FALSE(Evaluate("<is-operation name='updateProgram'/>"));
}

TEST_F(EngineConditions, UnknownModesAndOperationsAreLoggedByTheOperationsLevel) {
  state->operation = 8;
  EXPECT_TRUE(Evaluate("<is-not-mode name='bogus'/>"));
  EXPECT_EQ(Logged(L"ConditionModeEx: unknown mode 'bogus'!", log::level::warning), 1);
  EXPECT_EQ(Logged(L"ConditionModeEx: mode bogus is not set", log::level::debug), 1);
  state->operation = 2;
  EXPECT_FALSE(Evaluate("<is-mode name='bogus'/>"));
  EXPECT_EQ(Logged(L"ConditionModeEx: unknown mode 'bogus'!", log::level::error), 1);
  state->operation = 19;
  EXPECT_FALSE(Evaluate("<is-operation name='nothing'/>"));
  EXPECT_EQ(Logged(L"ConditionIsOperationEx: unknown operation 'nothing'!", log::level::warning), 1);
  state->operation = 5;
  EXPECT_FALSE(Evaluate("<is-operation name='nothing'/>"));
  EXPECT_EQ(Logged(L"ConditionIsOperationEx: unknown operation 'nothing'!", log::level::error), 1);
}

TEST_F(EngineConditions, CommandLineParameters) {
  const struct {
    const wchar_t* line;
    const char* xml;
    bool result;
  } cases[] = {
      {L"setup.exe /silent", "<is-commandline-parameter name='silent'/>", true},
      {L"setup.exe /SILENT:1", "<is-commandline-parameter name='silent'/>", true},
      {L"setup.exe /silent:1", "<is-commandline-parameter name='silent' value='1'/>", true},
      {L"setup.exe /silent", "<is-commandline-parameter name='silent' value='1'/>", false},
      {L"setup.exe /silent:01", "<is-commandline-parameter name='silent' value='1'/>", false},
      {L"setup.exe /other", "<is-commandline-parameter name='silent'/>", false},
      {L"setup.exe /other", "<is-not-commandline-parameter name='silent'/>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    state->command_line.Parse(c.line, true);
    EXPECT_EQ(Evaluate(c.xml), c.result);
  }
  EXPECT_EQ(Logged(L"ConditionCommandLineParameterEx: option /silent:'1' does not exist", log::level::debug), 2);
}

TEST_F(EngineConditions, EditionsCompareThroughTheEditionTable) {
  state->edition = EditionMapping(L"premium");
  callback.installed = EditionMapping(L"xal-pro");
  EXPECT_TRUE(Evaluate("<is-edition name='premium'/>"));
  EXPECT_FALSE(Evaluate("<is-edition name='pro'/>"));
  EXPECT_TRUE(Evaluate("<is-previous-edition name='xal-pro'/>"));
  EXPECT_TRUE(Evaluate("<is-not-previous-edition name='premium'/>"));
  log::testing::calls().clear();
  EXPECT_FALSE(Evaluate("<is-edition name='Premium'/>"));
  EXPECT_EQ(Logged(L"EditionMapping: unknown string 'Premium'!", log::level::warning), 1);
  EXPECT_TRUE(Evaluate("<is-not-edition name='Premium'/>"));
  EXPECT_THROW(EditionMapping(L""), exceptions::error);
}

TEST_F(EngineConditions, GroupsSelectionBlackListAndDefaultSelection) {
  ObjectMap disabled_in_a(false);
  disabled_in_a.Select(L"g");
  state->disabled_groups.emplace(L"a", disabled_in_a);
  state->disabled_groups.emplace(L"b", ObjectMap(false));
  ObjectMap selected_in_b(false);
  selected_in_b.Select(L"g");
  state->selected_groups.emplace(L"a", selected_in_b);
  state->selected_groups.emplace(L"b", selected_in_b);
  EXPECT_TRUE(Evaluate("<is-group-installed name='g'/>"));  // disabled in a, selected in b
  EXPECT_FALSE(Evaluate("<is-group-installed name='h'/>"));
  EXPECT_TRUE(Evaluate("<is-not-group-installed name='h'/>"));
  EXPECT_TRUE(Evaluate("<is-group-blacklisted name='banned'/>"));
  EXPECT_TRUE(Evaluate("<is-not-group-blacklisted name='fine'/>"));
  EXPECT_FALSE(Evaluate("<set-selected/>"));
  state->default_selection = true;
  EXPECT_TRUE(Evaluate("<set-selected/>"));
}

TEST_F(EngineConditions, RebootNeededByProductOrTransaction) {
  state->mTransaction.rebootNeeded = true;
  EXPECT_TRUE(Evaluate("<is-reboot-needed type='product'/>"));
  state->transaction_reboot_dismissed = true;
  EXPECT_FALSE(Evaluate("<is-reboot-needed type='Product'/>"));
  EXPECT_TRUE(Evaluate("<is-reboot-needed type='transaction'/>"));
  state->reboot_needed = true;
  EXPECT_TRUE(Evaluate("<is-reboot-needed type='product'/>"));
  EXPECT_FALSE(Evaluate("<is-not-reboot-needed type='product'/>"));
}

TEST_F(EngineConditions, OutsideTheEngineStateEngineKindsAreFalse) {
  repository::ActionContext plain;
  plain.mTransaction.rebootNeeded = true;
  state->default_selection = true;
  state->start_mode = 1;
  EXPECT_FALSE(Evaluate("<set-selected/>", &plain));
  EXPECT_FALSE(Evaluate("<is-mode name='none'/>", &plain));
  EXPECT_TRUE(Evaluate("<is-not-mode name='none'/>", &plain));
  EXPECT_FALSE(Evaluate("<is-reboot-needed type='product'/>", &plain));  // the base: an invalid type
  EXPECT_TRUE(Evaluate("<is-reboot-needed type='transaction'/>", &plain));
}

}  // namespace
}  // namespace plx::mervik
