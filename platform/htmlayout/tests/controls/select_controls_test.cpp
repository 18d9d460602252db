// Drop-down, single and multiple selects: popups opened by a click, options chosen by click and keyboard,
// the popup and selection events in order, and typed values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/htmlayout/tests/controls/control_test_view.h"

namespace {

using namespace plx::testing;
using plx::platform::to_utf8;

// Options with and without a `value` are mixed on purpose: `a`, `c`, `e1`, `p2` and `s3` answer by
// value, the rest by text. No option is marked `selected`, so each control starts without a
// current one.
constexpr const char* k_page =
    "<html><body #body>"
    "<widget #dd type=\"select-dropdown\"><popup #pp><option #a value=va>Alpha</option><option #b>Beta</option>"
    "<option #off disabled>Off</option><option #c value=vc>Gamma</option></popup></widget>"
    "<widget #ed type=\"select-dropdown\" editable><popup #ep><option #e1 value=x1>One</option>"
    "<option #e2>Two</option></popup></widget>"
    "<select #plain><option #p1>P1</option><option #p2 value=v2>P2</option></select>"
    "<select #single size=3><option #s1>S1</option><option #s2><span #inside>S2</span></option>"
    "<option #s3 value=v3>S3</option></select>"
    "<select #multi multiple><option #m1>M1</option><option #m2>M2</option><option #m3>M3</option></select>"
    "</body></html>";

class select_controls_test : public control_view_test {
 protected:
  std::string page() const override { return k_page; }
  // The result is returned, not asserted, because some callers expect a refusal. The value only
  // points at `text`, which has to live through the call.
  HLRESULT set_value(const wchar_t* id, const wchar_t* text) {
    const HL_VALUE v{HL_T_STRING, 0, 0, text};
    return HTMLayoutControlSetValue(find(id), &v);
  }
  // The ids of the elements under `id` that match `selector`.
  std::vector<std::wstring> matching(const wchar_t* id, const wchar_t* selector) {
    // The lambda captures nothing so that it can serve as a plain callback; the vector travels
    // through `param` instead.
    std::vector<std::wstring> out;
    HTMLayoutSelectElementsW(
        find(id), selector,
        [](HELEMENT e, LPVOID param) -> BOOL {
          static_cast<std::vector<std::wstring>*>(param)->push_back(attribute_of(e, "id"));
          // FALSE lets the enumeration go on to the next match, which the tests expecting two ids
          // depend on.
          return FALSE;
        },
        &out);
    return out;
  }
  std::wstring focus_id() {
    // Stays null when nothing in the view has the focus, and the marker string is returned then.
    HELEMENT f = nullptr;
    HTMLayoutGetFocusElement(window_, &f);
    return f ? attribute_of(f, "id") : L"<none>";
  }
};

TEST_F(select_controls_test, DropDownOpensOnClickAndChoosesWithTheKeyboard) {
  EXPECT_EQ(value_of(L"dd"), L"<undefined>") << "no current option yet";
  ASSERT_EQ(click(L"dd"), HL_OK);
  // take() also empties the journal, so each expectation covers just the events since the previous
  // take(); a bare take() throws away setup events.
  EXPECT_EQ(take(), (lines{"request dd pp", "ready pp dd"}));
  EXPECT_TRUE(has_state(L"pp", STATE_POPUP));
  EXPECT_FALSE(has_state(L"dd", STATE_POPUP)) << "the state goes on the popup";
  EXPECT_EQ(focus_id(), L"dd") << "the keys go to the open drop-down";

  // Five keys give four events: Down goes to a, to b, then past `off` to c; the fourth Down stays
  // on c and raises nothing; Up passes `off` again, back to b.
  for (WPARAM k : {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_UP}) key(k);
  EXPECT_EQ(take(), (lines{"active a dd", "active b dd", "active c dd", "active b dd"}))
      << "the disabled option skipped, the last one kept at the end";
  EXPECT_TRUE(has_state(L"pp", STATE_POPUP)) << "moving chooses nothing yet";
  key(VK_RETURN);
  // The popup is dismissed before the selection is told, and the selection names the option that
  // was current when Return was pressed.
  EXPECT_EQ(take(), (lines{"dismissed pp pp", "selection dd b"}));
  EXPECT_FALSE(has_state(L"pp", STATE_POPUP));
  EXPECT_EQ(matching(L"dd", L"option:current"), (std::vector<std::wstring>{L"b"}));
  EXPECT_EQ(value_of(L"dd"), L"Beta") << "the text of an option without a value";

  // Escape puts back the option the popup opened with, and nothing was chosen.
  click(L"dd");
  // Moves the current option from b to c, so that finding b again after Escape proves it was put
  // back rather than never left.
  key(VK_DOWN);
  take();
  key(VK_ESCAPE);
  EXPECT_EQ(take(), (lines{"dismissed pp pp"}));
  EXPECT_EQ(matching(L"dd", L"option:current"), (std::vector<std::wstring>{L"b"}));

  // The focus leaving hides the popup as Escape does.
  click(L"dd");
  // Again leaves b for c first, so the focus change has something to undo.
  key(VK_DOWN);
  take();
  ASSERT_EQ(HTMLayoutSetFocusElement(find(L"single")), HL_OK);
  EXPECT_EQ(take(), (lines{"dismissed pp pp"}));
  EXPECT_EQ(matching(L"dd", L"option:current"), (std::vector<std::wstring>{L"b"}));

  // A click on an option chooses it; choosing the current one again changes nothing.
  click(L"dd");
  take();
  ASSERT_EQ(click(L"a"), HL_OK);
  EXPECT_EQ(take(), (lines{"dismissed pp pp", "selection dd a"})) << "no click event from an option";
  EXPECT_EQ(value_of(L"dd"), L"va");
  click(L"dd");
  click(L"off");
  EXPECT_TRUE(has_state(L"pp", STATE_POPUP)) << "a disabled option is not chosen";
  click(L"a");
  // Three clicks are journaled together: the first opens the popup, the one on `off` adds no line,
  // and the one on `a` closes the popup without a selection event because `a` was already current.
  EXPECT_EQ(take(), (lines{"request dd pp", "ready pp dd", "dismissed pp pp"}));

  // Closed, the arrows choose at once.
  key(VK_DOWN);
  // The arrow goes from a to b with a selection event and no "active" line, unlike the same key
  // while the popup is open.
  EXPECT_EQ(take(), (lines{"selection dd b"}));
  EXPECT_FALSE(has_state(L"pp", STATE_POPUP));
}

TEST_F(select_controls_test, DropDownsWithoutAPopupAndEditableOnes) {
  // A `select` without a `popup` is its own popup.
  click(L"plain");
  // Both ids are the same here, since the select plays the part of the control and of the popup.
  EXPECT_EQ(take(), (lines{"request plain plain", "ready plain plain"}));
  EXPECT_TRUE(has_state(L"plain", STATE_POPUP));
  click(L"p2");
  EXPECT_EQ(take(), (lines{"dismissed plain plain", "selection plain p2"}));
  EXPECT_EQ(value_of(L"plain"), L"v2");

  // An editable drop-down: choosing sets its text, typing edits it, and any text is its value.
  ASSERT_EQ(click(L"e2"), HL_OK);
  // The popup was not opened before this click; the option is chosen all the same, and its text is
  // the value because it has no `value` attribute.
  EXPECT_EQ(value_of(L"ed"), L"Two");
  ASSERT_EQ(HTMLayoutSetFocusElement(find(L"ed")), HL_OK);
  take();
  SendMessageW(window_, WM_CHAR, L'!', 0);
  EXPECT_EQ(take(), (lines{"changing ed ed", "changed ed ed"}));
  // The typed character lands after the chosen text, so choosing an option leaves the insertion
  // point at the end.
  EXPECT_EQ(value_of(L"ed"), L"Two!");
  EXPECT_EQ(text_of(find(L"ep")), L"OneTwo") << "the options keep their text";
  EXPECT_EQ(set_value(L"ed", L"free text"), HL_OK);
  EXPECT_EQ(value_of(L"ed"), L"free text");
  // Text that matches no option clears the current one; a drop-down that is not editable refuses
  // such text and keeps its option.
  EXPECT_TRUE(matching(L"ed", L"option:current").empty());
  EXPECT_EQ(set_value(L"ed", L"x1"), HL_OK);
  // Text equal to an option's value makes that option current: "x1" is the value of e1.
  EXPECT_EQ(matching(L"ed", L"option:current"), (std::vector<std::wstring>{L"e1"}));
}

TEST_F(select_controls_test, SetValueChoosesTheOptionByValueOrText) {
  struct row {
    const wchar_t* select;
    const wchar_t* value;
    HLRESULT result;
    const wchar_t* current;  // the current option afterwards
  };
  // The rows run in order on one page and build on each other: the two refused ones expect `b`
  // because the row before them chose it, so reordering changes the expected results.
  const row rows[] = {
      {L"dd", L"vc", HL_OK, L"c"},      {L"dd", L"Beta", HL_OK, L"b"},
      {L"dd", L"Gamma", HL_BAD_PARAMETER, L"b"},  // an option with a value answers to it alone
      {L"dd", L"none", HL_BAD_PARAMETER, L"b"},   {L"single", L"v3", HL_OK, L"s3"},
      {L"single", L"S2", HL_OK, L"s2"},           {L"multi", L"M3", HL_OK, L"m3"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(set_value(r.select, r.value), r.result) << to_utf8(r.select) << " " << to_utf8(r.value);
    EXPECT_EQ(matching(r.select, L"option:current"), (std::vector<std::wstring>{r.current})) << to_utf8(r.value);
  }
  EXPECT_EQ(value_of(L"single"), L"S2");
  const HL_VALUE flag{HL_T_BOOL, 1, 0, nullptr};
  // A value that is not a string is refused by type, before any option could match it.
  EXPECT_EQ(HTMLayoutControlSetValue(find(L"dd"), &flag), HL_BAD_PARAMETER);
  EXPECT_TRUE(take().empty()) << "setting a value raises no event";
}

TEST_F(select_controls_test, SingleAndMultipleSelectsMoveAndChoose) {
  ASSERT_EQ(HTMLayoutSetFocusElement(find(L"single")), HL_OK);
  for (WPARAM k : {VK_DOWN, VK_DOWN, VK_UP}) key(k);
  ASSERT_EQ(click(L"inside"), HL_OK) << "a click inside an option chooses the option";
  click(L"s2");
  // Five actions give four lines: Down to s1, Down to s2, Up to s1, the click inside s2 chooses
  // s2, and the second click on s2 changes nothing.
  EXPECT_EQ(take(),
            (lines{"selection single s1", "selection single s2", "selection single s1", "selection single s2"}));
  EXPECT_EQ(value_of(L"single"), L"S2");
  EXPECT_FALSE(has_state(L"single", STATE_POPUP)) << "a list has no popup";

  // A multiple select: clicks toggle the chosen (checked) options; arrows move the current one, Space
  // toggles it.
  click(L"m1");
  click(L"m3");
  click(L"m1");
  // m1 is toggled on and off again, which leaves only m3 checked, yet m1 stays current as the last
  // one clicked. Checked and current are separate states in a multiple select.
  EXPECT_EQ(matching(L"multi", L"option:checked"), (std::vector<std::wstring>{L"m3"}));
  EXPECT_EQ(matching(L"multi", L"option:current"), (std::vector<std::wstring>{L"m1"}));
  ASSERT_EQ(HTMLayoutSetFocusElement(find(L"multi")), HL_OK);
  take();
  key(VK_DOWN);
  key(VK_SPACE);
  // The two equal lines have different causes: Down makes m2 current, then Space checks it.
  EXPECT_EQ(take(), (lines{"selection multi m2", "selection multi m2"}));
  EXPECT_EQ(matching(L"multi", L"option:checked"), (std::vector<std::wstring>{L"m2", L"m3"}));
  // The value comes from the current option alone, although m3 is checked as well.
  EXPECT_EQ(value_of(L"multi"), L"M2");

  // A behaviour that takes the key keeps it from the select.
  HL_EVENT_PROC eating = [](LPVOID, HELEMENT, UINT group, LPVOID) -> BOOL { return group == HANDLE_KEY; };
  ASSERT_EQ(HTMLayoutAttachEventHandler(find(L"multi"), eating, nullptr, HANDLE_KEY), HL_OK);
  key(VK_DOWN);
  // Without the handler, Down would have moved from m2 to m3 and raised a selection event.
  EXPECT_EQ(matching(L"multi", L"option:current"), (std::vector<std::wstring>{L"m2"}));
  EXPECT_TRUE(take().empty());
}

}  // namespace

namespace {

using namespace plx::testing;

// A handler that deletes the element of its tag when the event of code `code` reaches it.
struct deleter {
  // Compared with the whole event code, so a plain code matches the bubbling phase only; in the
  // sinking phase the code carries HL_SINKING too.
  UINT code;
  // Set to null once deleted, which keeps a second event from deleting again and shows the test
  // that the handler ran.
  HELEMENT victim;
};

BOOL CALLBACK delete_on(LPVOID tag, HELEMENT, UINT group, LPVOID params) {
  auto* d = static_cast<deleter*>(tag);
  auto* p = static_cast<HL_BEHAVIOR_EVENT_PARAMS*>(params);
  // The group is tested first because `params` has the assumed type for behaviour events only; a
  // handler is also called with other records, such as the one for being attached.
  if (group == HANDLE_BEHAVIOR_EVENT && p->code == d->code && d->victim) {
    HTMLayoutDeleteElement(d->victim);
    d->victim = nullptr;
  }
  // Never claims the event, so a route that stops does so because of the deletion and not because
  // of this answer.
  return FALSE;
}

class control_reentrancy_test : public control_view_test {
 protected:
  std::string page() const override {
    return "<html><body #body><widget #dd type=\"select-dropdown\"><popup #pp><option #a>A</option></popup>"
           "</widget><input #name></body></html>";
  }
};

TEST_F(control_reentrancy_test, AControlDeletedByAHandlerGetsNothingMore) {
  struct row {
    const wchar_t* target;  // the element acted on
    const wchar_t* victim;  // deleted by the handler
    UINT code;              // when this event reaches the body
    lines expected;
  };
  const row rows[] = {
      {L"dd", L"pp", POPUP_REQUEST, {"request dd pp"}},
      // The route ends with its deleted target: the body's next handler hears nothing, and no changed follows.
      {L"name", L"name", EDIT_VALUE_CHANGING, {}},
  };
  for (const row& r : rows) {
    // Each row needs a fresh page, as the previous one deleted an element and left its handlers on
    // the body. `root_` must then be taken from the new document.
    ASSERT_TRUE(load_page(window_, page()));
    root_ = root_of(window_);
    HELEMENT target = find(r.target);
    ASSERT_NE(target, nullptr);
    // Keeps the handle usable to the end of the row: in the second row the target is itself the
    // victim. The matching release closes the loop body.
    HTMLayout_UseElement(target);
    deleter d{r.code, find(r.victim)};
    ASSERT_EQ(HTMLayoutAttachEventHandler(find(L"body"), delete_on, &d, HANDLE_BEHAVIOR_EVENT), HL_OK);
    // Attached after the deleting handler so that it runs second on the body. It still hears the
    // request when only the popup `pp` is deleted, but nothing when the target `name` is.
    ASSERT_EQ(HTMLayoutAttachEventHandler(find(L"body"), journal_events, &lines_, HANDLE_BEHAVIOR_EVENT), HL_OK);
    ASSERT_EQ(HTMLayoutSetFocusElement(target), HL_OK);
    // The character goes to the window and reaches the input through the focus set just before.
    if (r.code == EDIT_VALUE_CHANGING) SendMessageW(window_, WM_CHAR, L'x', 0);
    else click(r.target);
    EXPECT_EQ(take(), r.expected) << plx::platform::to_utf8(r.target);
    EXPECT_EQ(d.victim, nullptr) << "the handler ran";
    HTMLayout_UnuseElement(target);
  }
}

}  // namespace

// Derives from the select fixture for its helpers and replaces only the page; the tests of the
// base fixture are not run again for it.
class initial_state_test : public select_controls_test {
 protected:
  std::string page() const override {
    return "<html><body #body>"
           "<widget #dd type=\"select-dropdown\"><popup #pp><option #a>A</option><option #b selected>B</option>"
           "</popup></widget>"
           "<select #plain><option #p1 selected>P1</option><option #p2 selected value=v2>P2</option></select>"
           "<select #multi multiple><option #m1 selected>M1</option><option #m2>M2</option>"
           "<option #m3 selected>M3</option></select>"
           "<input #cb type=checkbox checked><input #r1 type=radio name=g><input #r2 type=radio name=g checked>"
           "<input #plain_cb type=checkbox>"
           "</body></html>";
  }
};

TEST_F(initial_state_test, TheMarkupsSelectedAndCheckedAreTheInitialChoice) {
  EXPECT_EQ(take(), lines{}) << "no event for the markup's own choice";
  EXPECT_EQ(matching(L"dd", L"option:current"), (std::vector<std::wstring>{L"b"}));
  EXPECT_EQ(value_of(L"dd"), L"B");
  EXPECT_EQ(matching(L"plain", L"option:current"), (std::vector<std::wstring>{L"p2"})) << "the last one wins";
  EXPECT_EQ(value_of(L"plain"), L"v2");
  // A multiple select keeps each marked option as checked, where the single-choice `plain` keeps
  // one.
  EXPECT_EQ(matching(L"multi", L"option:checked"), (std::vector<std::wstring>{L"m1", L"m3"}));
  // std::pair turns each literal into a pointer, so ids of different lengths give one pair type,
  // as the braced list requires.
  for (auto [id, checked] : {std::pair{L"cb", true}, std::pair{L"r1", false}, std::pair{L"r2", true},
                             std::pair{L"plain_cb", false}}) {
    EXPECT_EQ(has_state(id, STATE_CHECKED), checked) << to_utf8(id);
  }
  // The markup's choice is only the start: the user's choice replaces it.
  click(L"cb");
  EXPECT_FALSE(has_state(L"cb", STATE_CHECKED));
  click(L"r1");
  // r1 and r2 share the name `g`, so choosing r1 takes the check from r2.
  EXPECT_FALSE(has_state(L"r2", STATE_CHECKED));
}
