// The enable_when and show_when conditions over one page with a frame and a nested frame: the selector,
// ":value", "!", "name()" and "config:" forms as tables of expressions, how the results are applied and
// carried from show_when into enable_when, and which elements an evaluation reaches.
#include "ui/window/attributes/conditions/conditions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/tests/attributes/attribute_page.h"

namespace {

using plx::ui::attributes::ApplyConditions;
using plx::ui::attributes::EvaluateConditionsUnder;
using plx::ui::attributes::EvaluateExpression;
using plx::ui_testing::attribute_page_test;

struct expression_case {
  const wchar_t* expression;
  bool running;  // the running result before the expression
  bool expected;
};

class conditions_test : public attribute_page_test {
 protected:
  // Each case on the element #target, with the window's root as the root of the evaluation.
  void expect_cases(const std::vector<expression_case>& cases) {
    for (const expression_case& c : cases)
      EXPECT_EQ(EvaluateExpression(c.expression, find(L"target"), root_, c.running, services_), c.expected)
          << plx::platform::to_utf8(c.expression) << " from " << c.running;
  }
};

TEST_F(conditions_test, SelectorsMatchInTheDocumentAndInFrames) {
  expect_cases({
      {L"#other", true, true},
      {L"#missing", true, false},
      {L"#other:checked", true, true},
      {L"#chrome_install:checked", true, false},
      // Found in the frame's document, and in the document of the frame inside it.
      {L"#in_frame", true, true},
      {L"#in_frame:checked", true, true},
      {L"#deep_inside", true, true},
      // Every part must match; empty parts from leading, doubled or trailing commas are dropped.
      {L"#other,#in_frame", true, true},
      {L"#other,#missing", true, false},
      {L"#missing,#other", true, false},
      {L",#other,,#deep_inside,", true, true},
      {L",,", true, true},
      // A selector that does not parse matches nothing.
      {L"#[", true, false},
      {L"()", true, false},
      // Matching keeps the running result; "!" inverts what comes out.
      {L"#other", false, false},
      {L"!#missing", true, true},
      {L"!#other", true, false},
      {L"!", true, false},
  });
}

TEST_F(conditions_test, ValuePartsCompareTheControlValue) {
  expect_cases({
      {L"#edit:value==1", true, true},
      {L"#edit:value==12", true, false},
      {L"#edit:value==", true, false},
      {L"#edit:value!=1", true, false},
      {L"#edit:value!=2", true, true},
      // Any two characters other than "==" compare for a difference.
      {L"#edit:value<>1", true, false},
      {L"#edit:value<>2", true, true},
      {L"#edit:valueXY2", true, true},
      // Fewer than two characters after ":value" make the result false.
      {L"#edit:value=", true, false},
      {L"#edit:value", true, false},
      {L"#edit:value", false, false},
      // Check boxes compare as "true" or "false", selects by the current option's value.
      {L"#other:value==true", true, true},
      {L"#chrome_install:value==false", true, true},
      {L"#choice:value==b", true, true},
      {L"#choice:value==a", true, false},
      {L"#in_frame:value==true", true, true},
      // No control: false, and the parts after it do not count.
      {L"#missing:value!=1", true, false},
      {L"#edit:value==1,#other", true, true},
      {L"#edit:value==2,#other", true, false},
      {L"!#edit:value==2", true, true},
  });
  plx::testing::type_into(window_, find(L"edit"), L"5");
  expect_cases({{L"#edit:value==15", true, true}, {L"#edit:value==1", true, false}});
}

TEST_F(conditions_test, FunctionsAskTheApplicationWithTheWholeName) {
  services_.answers = {{L"ready()", true}, {L"later()", false}};
  expect_cases({
      {L"ready()", false, true},
      {L"later()", true, false},
      {L"!ready()", true, false},
      {L"!later()", false, true},
      // Without an answer the running result stays.
      {L"unknown()", true, true},
      {L"unknown()", false, false},
  });
  EXPECT_EQ(services_.asked, (std::vector<std::wstring>{L"ready() target", L"later() target", L"ready() target",
                                                        L"later() target", L"unknown() target",
                                                        L"unknown() target"}));
}

TEST_F(conditions_test, ConfigurationConditionsNeedAProviderAndAValue) {
  // Without a provider the running result stays, whatever the text says.
  expect_cases({{L"config:a==2", true, true}, {L"config:a!=1", true, true}, {L"config:", false, false}});

  services_.provider = &provider_;
  provider_.values = {{L"a", {L"1"}}, {L"empty", {L""}}, {L"busy", {L"1", 5}}};
  expect_cases({
      {L"config:a==1", true, true},
      {L"config:a==2", true, false},
      {L"config:a!=1", true, false},
      {L"config:a!=2", true, true},
      // "null" stands for an empty value.
      {L"config:empty==null", true, true},
      {L"config:a==null", true, false},
      {L"config:empty!=null", true, false},
      {L"config:a==1", false, false},
      {L"!config:a==2", true, true},
      // Not exactly two parts, no accessor, or a status other than 0: unchanged.
      {L"config:a==1==1", true, true},
      {L"config:a", true, true},
      {L"config:a!=1!=1", false, false},
      {L"config:nothing==1", true, true},
      {L"config:busy==2", true, true},
  });
  EXPECT_EQ(provider_.live_accessors, 0) << "every accessor is released";
  ASSERT_FALSE(provider_.requests.empty());
  EXPECT_EQ(provider_.requests.front().path, L"a");
  EXPECT_EQ(provider_.requests.front().context, L"<none>");

  HTMLayoutSetAttributeByName(find(L"target"), "rw_context", L"page_ctx");
  EXPECT_FALSE(EvaluateExpression(L"config:a==3", find(L"target"), root_, true, services_));
  EXPECT_EQ(provider_.requests.back().context, L"page_ctx");
}

TEST_F(conditions_test, ResultsAreAppliedAndCarriedFromShowIntoEnable) {
  struct apply_case {
    const wchar_t* show_when;  // null: no attribute
    const wchar_t* enable_when;
    std::wstring visibility;  // "<none>": never set
    bool disabled;
  };
  const std::vector<apply_case> cases = {
      {L"#missing", nullptr, L"collapse", false},
      {L"#other", nullptr, L"visible", false},
      {nullptr, L"#missing", L"<none>", true},
      {nullptr, L"!#missing", L"<none>", false},
      // A hidden element starts its enable_when from false: collapsed and disabled though every selector
      // of its enable_when matches.
      {L"#missing", L"#other,#edit", L"collapse", true},
      {L"#other", L"#missing", L"visible", true},
      {L"#other", L"#other", L"visible", false},
      // An empty expression is not evaluated and changes nothing.
      {L"", L"#missing", L"<none>", true},
      {L"#missing", L"", L"collapse", false},
  };
  for (const apply_case& c : cases) {
    HELEMENT e = find(L"target");
    HTMLayoutSetStyleAttribute(e, "visibility", nullptr);
    HTMLayoutSetElementState(e, 0, STATE_DISABLED, TRUE);
    HTMLayoutSetAttributeByName(e, "show_when", c.show_when);
    HTMLayoutSetAttributeByName(e, "enable_when", c.enable_when);
    ApplyConditions(e, root_, services_);
    const std::string label = plx::platform::to_utf8(c.show_when ? c.show_when : L"<none>") + " / " +
                              plx::platform::to_utf8(c.enable_when ? c.enable_when : L"<none>");
    EXPECT_EQ(visibility(L"target"), c.visibility) << label;
    EXPECT_EQ(disabled(L"target"), c.disabled) << label;
  }
  // Applying again follows the page: the element enables as soon as its condition holds.
  ApplyConditions(find(L"when_checked"), root_, services_);
  EXPECT_TRUE(disabled(L"when_checked"));
  set_checked(L"chrome_install", true);
  ApplyConditions(find(L"when_checked"), root_, services_);
  EXPECT_FALSE(disabled(L"when_checked"));
  EXPECT_TRUE(plx::testing::visible(find(L"when_checked")));
}

TEST_F(conditions_test, AnEvaluationReachesTheCandidatesUnderItsRoot) {
  HTMLayoutSetAttributeByName(root_, "enable_when", L"#missing");
  // Without deep: the engine's selection in the root's document, the root itself and the frame's not.
  EvaluateConditionsUnder(root_, false, services_);
  EXPECT_TRUE(disabled(L"hidden_then_disabled"));
  EXPECT_EQ(visibility(L"hidden_then_disabled"), L"collapse");
  EXPECT_EQ(visibility(L"shown_not_enabled"), L"visible");
  EXPECT_TRUE(disabled(L"shown_not_enabled"));
  EXPECT_TRUE(disabled(L"when_checked"));
  EXPECT_FALSE(disabled(L"frame_condition"));
  EXPECT_EQ(plx::testing::state_of(root_) & STATE_DISABLED, 0u);

  // Deep: the root itself and every descendant, into the frames' documents.
  EvaluateConditionsUnder(root_, true, services_);
  EXPECT_TRUE(disabled(L"frame_condition"));
  EXPECT_NE(plx::testing::state_of(root_) & STATE_DISABLED, 0u);

  // A frame's document as the root: its selectors search that document and its frames only.
  HELEMENT frame_root = nullptr;
  ASSERT_EQ(HTMLayoutGetNthChild(find(L"frame"), 0, &frame_root), HL_OK);
  HTMLayoutSetAttributeByName(find(L"frame_condition"), "enable_when", L"#deep_inside,#in_frame");
  EvaluateConditionsUnder(frame_root, false, services_);
  EXPECT_FALSE(disabled(L"frame_condition"));
  HTMLayoutSetAttributeByName(find(L"frame_condition"), "enable_when", L"#other");
  EvaluateConditionsUnder(frame_root, false, services_);
  EXPECT_TRUE(disabled(L"frame_condition")) << "#other is in the main document, outside this root";
}

}  // namespace
