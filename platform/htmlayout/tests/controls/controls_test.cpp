// Control types from tags and `type` attributes, and typed values with behaviours answering first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/htmlayout/tests/html_test_window.h"

namespace {

using namespace plx::testing;

// Checks through the HTMLayout calls how markup becomes control types, how typed values are read
// and written, and what a click changes. The first fixture loads this page and looks its elements
// up by id, comparing their types with the constants, with plain numbers and with a role table,
// then setting and reading values. The second fixture has a small page of its own for check boxes,
// radio groups and a disabled container. Within a test the steps build on each other, since states
// and values set earlier stay on the elements.
constexpr const char* k_page =
    "<html><body>"
    "<input #t1><input #t2 type=password><input #t3 type=number><button #t4>b</button>"
    "<widget #t5 type=checkbox></widget><input #t6 type=radio name=g><select #t7 size=3></select>"
    "<select #t8 multiple></select><widget #t9 type=\"select-dropdown\"><popup><option #o1 value=v1>One</option>"
    "<option #o2>Two</option></popup></widget><textarea #t10>area</textarea><widget #t11 type=htmlarea></widget>"
    "<widget #t12 type=password></widget><progress #t13 value=40 maxvalue=100></progress>"
    "<widget #t14 type=hslider></widget><input #t15 type=decimal><input #t16 type=currency>"
    "<widget #t17 type=vscrollbar></widget><a #t18 href=x>l</a><a #t0a>no link</a><menu #t20></menu>"
    "<frame #t22><input #t23 type=date><input #t24 type=time><frameset #t25></frameset>"
    "<widget #t26 type=tooltip></widget><input #t33 type=masked><p #t0 type=checkbox>css never decides</p>"
    "<select #t9b></select><widget #t19 type=menu-bar></widget><widget #t21 type=menu-button></widget>"
    "<widget #t9e type=\"select-dropdown\" editable></widget>"
    "</body></html>";

class controls_test : public html_view_test {
 protected:
  std::string page() const override { return k_page; }
  UINT type_of(const wchar_t* id) {
    // Starts at 99 so that a type the call did not write shows up in the failure instead of
    // reading as zero.
    UINT type = 99;
    EXPECT_EQ(HTMLayoutControlGetType(find(id), &type), HL_OK) << plx::platform::to_utf8(id);
    return type;
  }
  // The string pointer in the result is borrowed, not copied, which is why the tests compare it
  // within the same expression.
  HL_VALUE value_of(const wchar_t* id) {
    HL_VALUE v{99, 0, 0, nullptr};
    EXPECT_EQ(HTMLayoutControlGetValue(find(id), &v), HL_OK);
    return v;
  }
};

TEST_F(controls_test, TypesComeFromTagsAndTypeAttributes) {
  struct row {
    const wchar_t* id;
    UINT type;
  };
  // Several rows differ in one detail of the markup: `a` is a hyperlink with href (t18) and no
  // control without it (t0a); a select is a drop-down (t9b) unless it has size=3 (t7) or
  // `multiple` (t8); an input and a widget of type password (t2, t12) give the same type.
  const row rows[] = {{L"t1", CTL_EDIT},          {L"t2", CTL_PASSWORD},        {L"t3", CTL_NUMERIC},
                      {L"t4", CTL_BUTTON},        {L"t5", CTL_CHECKBOX},        {L"t6", CTL_RADIO},
                      {L"t7", CTL_SELECT_SINGLE}, {L"t8", CTL_SELECT_MULTIPLE}, {L"t9", CTL_DD_SELECT},
                      {L"t9b", CTL_DD_SELECT},    {L"t10", CTL_TEXTAREA},       {L"t11", CTL_HTMLAREA},
                      {L"t12", CTL_PASSWORD},     {L"t13", CTL_PROGRESS},       {L"t14", CTL_SLIDER},
                      {L"t15", CTL_DECIMAL},      {L"t16", CTL_CURRENCY},       {L"t17", CTL_SCROLLBAR},
                      {L"t18", CTL_HYPERLINK},    {L"t0a", CTL_NO},             {L"t20", CTL_MENU},
                      {L"t22", CTL_FRAME},        {L"t23", CTL_DATE},           {L"t24", CTL_TIME},
                      {L"t25", CTL_FRAMESET},     {L"t26", CTL_TOOLTIP},        {L"t33", CTL_MASKED_EDIT},
                      {L"t0", CTL_NO}};
  for (const row& r : rows) EXPECT_EQ(type_of(r.id), r.type) << plx::platform::to_utf8(r.id);
  // The numbers the framework's tables rely on.
  EXPECT_EQ(CTL_EDIT, 2u);
  // 9 and 12 return as bare literals in role_by_type and in the access-key lists below, so
  // renumbering a constant means changing those too.
  EXPECT_EQ(CTL_DD_SELECT, 9u);
  EXPECT_EQ(CTL_PASSWORD, 12u);
  EXPECT_EQ(CTL_PROGRESS, 13u);
  EXPECT_EQ(CTL_MASKED_EDIT, 33u);
}

// The framework's two tables name control types: its accessible roles by kind, and its access-key caps by
// number. Both must agree with the types the markup gives.
int role_by_type(UINT type) {
  // Switches on bare numbers, not on the CTL_ constants, so a renumbered constant does not carry
  // the table along and the comparison fails. 23, 24 and 33 have no case and would give 0; the
  // table of kinds leaves them out.
  switch (type) {
    case 2: case 3: case 10: case 11: case 12: case 15: case 16: return 42;  // edits of every kind: text
    case 4: return 43;
    case 5: return 44;
    case 6: return 45;
    case 7: case 8: return 33;
    case 9: return 46;
    case 13: return 48;
    case 14: return 51;
    case 17: return 3;
    case 18: return 30;
    case 19: return 2;
    case 20: return 11;
    case 21: return 56;
    case 25: return 16;
    case 26: return 13;
    default: return 0;  // the frame among them
  }
}

TEST_F(controls_test, TypesAgreeWithTheFrameworksTables) {
  struct kind {
    const wchar_t* id;
    const char* name;  // as the role rules name it
    int role;
  };
  const kind kinds[] = {
      {L"t1", "edit", 42},          {L"t3", "numeric", 42},          {L"t10", "text area", 42},
      {L"t11", "HTML area", 42},    {L"t2", "password", 42},         {L"t15", "decimal", 42},
      {L"t16", "currency", 42},     {L"t4", "button", 43},           {L"t5", "check box", 44},
      {L"t6", "radio", 45},         {L"t7", "single select", 33},    {L"t8", "multiple select", 33},
      {L"t9", "drop-down select", 46}, {L"t13", "progress", 48},     {L"t14", "slider", 51},
      {L"t17", "scroll bar", 3},    {L"t18", "hyperlink", 30},       {L"t19", "menu bar", 2},
      {L"t20", "menu", 11},         {L"t21", "menu button", 56},     {L"t22", "frame", 0},
      {L"t25", "frameset", 16},     {L"t26", "tooltip", 13},
  };
  // Goes from markup to type to role: t9 is a select-dropdown widget, its type is 9, and 9 gives
  // role 46. The name serves the failure message alone.
  for (const kind& k : kinds) EXPECT_EQ(role_by_type(type_of(k.id)), k.role) << k.name;

  // The access-key caps: moved like a check box for 5 and 6, like an edit for these numbers (and an editable
  // drop-down), never given to 13 and 14.
  const std::vector<UINT> checks{5, 6}, edits{2, 3, 10, 12, 15, 16, 23, 24, 33}, never{13, 14};
  // Each id list runs parallel to its number list: t1 must give 2, t3 gives 3, t10 gives 10, t2
  // gives 12. The vectors are compared whole, so an id added here needs its number at the same
  // position above.
  const std::vector<const wchar_t*> check_ids{L"t5", L"t6"},
      edit_ids{L"t1", L"t3", L"t10", L"t2", L"t15", L"t16", L"t23", L"t24", L"t33"}, never_ids{L"t13", L"t14"};
  const auto types_of = [this](const std::vector<const wchar_t*>& ids) {
    std::vector<UINT> out;
    for (const wchar_t* id : ids) out.push_back(type_of(id));
    return out;
  };
  EXPECT_EQ(types_of(check_ids), checks);
  EXPECT_EQ(types_of(edit_ids), edits);
  EXPECT_EQ(types_of(never_ids), never);
  // The `editable` attribute does not alter the type: t9e is 9, just like the plain drop-down t9.
  EXPECT_EQ(type_of(L"t9e"), 9u);
  EXPECT_EQ(type_of(L"t12"), 12u) << "a password widget is placed like an edit";
}

TEST_F(controls_test, ValuesByControlKind) {
  EXPECT_EQ(value_of(L"t5").type, HL_T_BOOL);
  EXPECT_EQ(value_of(L"t5").int_value, 0);
  const HL_VALUE checked{HL_T_BOOL, 1, 0, nullptr};
  ASSERT_EQ(HTMLayoutControlSetValue(find(L"t5"), &checked), HL_OK);
  UINT state = 0;
  HTMLayoutGetElementState(find(L"t5"), &state);
  // A check box has no separate value store to compare: setting the value true must show as the
  // checked state bit, and reading it back gives 1.
  EXPECT_TRUE(state & STATE_CHECKED);
  EXPECT_EQ(value_of(L"t5").int_value, 1);

  const HL_VALUE text{HL_T_STRING, 0, 0, L"typed"};
  ASSERT_EQ(HTMLayoutControlSetValue(find(L"t1"), &text), HL_OK);
  EXPECT_STREQ(value_of(L"t1").string_value, L"typed");
  // The same boolean that the check box accepted is refused here, so the accepted types depend on
  // the control.
  EXPECT_EQ(HTMLayoutControlSetValue(find(L"t1"), &checked), HL_BAD_PARAMETER) << "an edit takes strings";
  EXPECT_STREQ(value_of(L"t10").string_value, L"area");

  // A drop-down's value follows whichever option has STATE_CURRENT, so with no such option it is
  // undefined, not an empty string.
  EXPECT_EQ(value_of(L"t9").type, HL_T_UNDEFINED) << "no current option";
  HTMLayoutSetElementState(find(L"o1"), STATE_CURRENT, 0, TRUE);
  EXPECT_STREQ(value_of(L"t9").string_value, L"v1");
  // The third argument names the bits to clear; o1 gives up the state first so that o2 alone is
  // current.
  HTMLayoutSetElementState(find(L"o1"), 0, STATE_CURRENT, TRUE);
  HTMLayoutSetElementState(find(L"o2"), STATE_CURRENT, 0, TRUE);
  EXPECT_STREQ(value_of(L"t9").string_value, L"Two") << "the text without a value";

  EXPECT_EQ(value_of(L"t13").type, HL_T_FLOAT);
  EXPECT_EQ(value_of(L"t13").float_value, 40.0);

  // The progress bar's behaviour answers set value first; the built-in control then keeps its value.
  struct bar {
    double got = -1;
  } b;
  // A lambda without captures converts to the plain procedure pointer, so its result goes out
  // through `tag`. It answers TRUE for SET_VALUE alone; reading the value is left to the built-in
  // control, which is why 40 can still be read below.
  HL_EVENT_PROC answering = [](LPVOID tag, HELEMENT, UINT group, LPVOID params) -> BOOL {
    if (group != HANDLE_METHOD_CALL) return FALSE;
    // The leading `method` part tells which parameter block was passed, so `value` is read only
    // once it says SET_VALUE.
    auto* call = reinterpret_cast<HL_VALUE_PARAMS*>(params);
    if (call->method.method != SET_VALUE) return FALSE;
    static_cast<bar*>(tag)->got = call->value.int_value;
    return TRUE;
  };
  ASSERT_EQ(HTMLayoutAttachEventHandler(find(L"t13"), answering, &b, HANDLE_METHOD_CALL), HL_OK);
  const HL_VALUE seventy{HL_T_INT, 70, 0, nullptr};
  ASSERT_EQ(HTMLayoutControlSetValue(find(L"t13"), &seventy), HL_OK);
  EXPECT_EQ(b.got, 70);
  EXPECT_EQ(value_of(L"t13").float_value, 40.0);
  // Detaching takes the same procedure and tag as attaching. The same 70 now reaches the built-in
  // control, which reads back as the float 70.0 although an integer was set.
  HTMLayoutDetachEventHandler(find(L"t13"), answering, &b);
  ASSERT_EQ(HTMLayoutControlSetValue(find(L"t13"), &seventy), HL_OK);
  EXPECT_EQ(value_of(L"t13").float_value, 70.0);
  LPCWSTR written = nullptr;
  ASSERT_EQ(HTMLayoutGetAttributeByName(find(L"t13"), "value", &written), HL_OK);
  EXPECT_STREQ(written, L"70") << "an integer is written without a fraction";

  // Any other element holds what it was given, and shows a text as its content.
  const HL_VALUE held{HL_T_STRING, 0, 0, L"kept"};
  ASSERT_EQ(HTMLayoutControlSetValue(find(L"t0"), &held), HL_OK);
  EXPECT_STREQ(value_of(L"t0").string_value, L"kept");
  std::wstring shown;
  // The callback gets a pointer and a length, and copies by length because the text belongs to the
  // caller.
  HTMLayoutGetElementInnerText16(
      find(L"t0"), [](LPCWSTR text, UINT length, LPVOID out) { static_cast<std::wstring*>(out)->assign(text, length); },
      &shown);
  EXPECT_EQ(shown, L"kept");
  // A type tag of 77 is refused even by the plain element that has just accepted a string.
  const HL_VALUE bad{77, 0, 0, nullptr};
  EXPECT_EQ(HTMLayoutControlSetValue(find(L"t0"), &bad), HL_BAD_PARAMETER);
}

}  // namespace

namespace {

class clicks_test : public plx::testing::html_view_test {
 protected:
  std::string page() const override {
    // r1 and r2 share the name g while r3 has h. The button `in` carries no `disabled` of its own;
    // its parent does.
    return "<html><body #body><widget #c type=checkbox></widget><input #r1 type=radio name=g>"
           "<input #r2 type=radio name=g><input #r3 type=radio name=h><div #box disabled><button #in>b</button>"
           "</div></body></html>";
  }
  UINT state_of(const wchar_t* id) {
    UINT s = 0;
    HTMLayoutGetElementState(find(id), &s);
    return s;
  }
  // Clicks by calling the DO_CLICK behaviour method, so no mouse message or position is involved.
  HLRESULT click(const wchar_t* id) {
    HL_METHOD_PARAMS p{DO_CLICK};
    return HTMLayoutCallBehaviorMethod(find(id), &p);
  }
};

TEST_F(clicks_test, ClicksToggleCheckBoxesAndRadioGroups) {
  std::vector<UINT> codes;
  // Events in the sinking phase are skipped, so an event passing the body both ways is recorded
  // once. Returning FALSE leaves it unhandled.
  HL_EVENT_PROC record = [](LPVOID tag, HELEMENT, UINT group, LPVOID params) -> BOOL {
    auto* p = static_cast<HL_BEHAVIOR_EVENT_PARAMS*>(params);
    if (group == HANDLE_BEHAVIOR_EVENT && !(p->code & HL_SINKING)) static_cast<std::vector<UINT>*>(tag)->push_back(p->code);
    return FALSE;
  };
  ASSERT_EQ(HTMLayoutAttachEventHandler(find(L"body"), record, &codes, HANDLE_BEHAVIOR_EVENT), HL_OK);
  EXPECT_EQ(click(L"c"), HL_OK);
  EXPECT_TRUE(state_of(L"c") & STATE_CHECKED);
  // The order is part of the check: the state change is reported before the click, so a click
  // handler already sees the new state.
  EXPECT_EQ(codes, (std::vector<UINT>{BUTTON_STATE_CHANGED, BUTTON_CLICK}));
  EXPECT_EQ(click(L"c"), HL_OK);
  EXPECT_FALSE(state_of(L"c") & STATE_CHECKED);

  click(L"r1");
  click(L"r3");
  // r3 is clicked between the two radios of group g, so this click has to uncheck r1 and still
  // leave r3 checked.
  click(L"r2");
  EXPECT_FALSE(state_of(L"r1") & STATE_CHECKED) << "one checked radio per name";
  EXPECT_TRUE(state_of(L"r2") & STATE_CHECKED);
  EXPECT_TRUE(state_of(L"r3") & STATE_CHECKED) << "another group";

  // Drops the codes of the earlier clicks, so the empty check below speaks for the disabled click
  // alone.
  codes.clear();
  EXPECT_EQ(click(L"in"), HL_OK_NOT_HANDLED) << "inside a disabled element";
  EXPECT_TRUE(codes.empty());
}

}  // namespace
