// Edits, passwords, numerics and text areas: typing at the caret, the text selection methods, the changing
// and changed events of each change, and the characters each kind takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/htmlayout/tests/controls/control_test_view.h"

namespace {

using namespace plx::testing;
using plx::platform::to_utf8;

constexpr const char* k_page =
    "<html><body #body><input #name value=ab><input #pass type=password><input #num type=number>"
    "<input #dec type=decimal><input #cur type=currency><input #ro readonly value=fixed>"
    "<textarea #area>x</textarea><p #para>text</p></body></html>";

class edit_controls_test : public control_view_test {
 protected:
  std::string page() const override { return k_page; }
  // Types `text` into the element `id`, which gets the focus first; answers whether the view took each key.
  std::vector<bool> type(const wchar_t* id, const std::wstring& text) {
    EXPECT_EQ(HTMLayoutSetFocusElement(find(id)), HL_OK);
    std::vector<bool> taken;
    for (wchar_t c : text) {
      BOOL handled = FALSE;
      HTMLayoutProcND(window_, WM_CHAR, c, 0, &handled);
      taken.push_back(handled != FALSE);
    }
    return taken;
  }
  HL_TEXT_SELECTION_PARAMS selection(const wchar_t* id, UINT method = TEXT_SELECTION_GET, UINT start = 0,
                                     UINT end = 0, HLRESULT expected = HL_OK) {
    HL_TEXT_SELECTION_PARAMS p{{method}, start, end};
    EXPECT_EQ(HTMLayoutCallBehaviorMethod(find(id), &p.method), expected) << to_utf8(id);
    return p;
  }
};

std::pair<UINT, UINT> range(const HL_TEXT_SELECTION_PARAMS& p) { return {p.selection_start, p.selection_end}; }

TEST_F(edit_controls_test, TypingGoesToTheCaretAndReplacesTheSelection) {
  type(L"name", L"c");
  EXPECT_EQ(value_of(L"name"), L"abc") << "the caret starts at the end of the markup's value";
  EXPECT_EQ(range(selection(L"name")), std::make_pair(3u, 3u));
  EXPECT_EQ(range(selection(L"name", TEXT_SELECTION_SET, 0, 2147483647)), std::make_pair(0u, 3u)) << "clamped";
  type(L"name", L"X");
  EXPECT_EQ(value_of(L"name"), L"X");
  selection(L"name", TEXT_SELECTION_SET, 0, 0);
  type(L"name", L"Y\bZ");
  EXPECT_EQ(value_of(L"name"), L"ZX") << "at the caret, backspace taking the character before it";
  EXPECT_EQ(range(selection(L"name")), std::make_pair(1u, 1u));
  selection(L"name", TEXT_SELECTION_SET, 2, 1);
  type(L"name", L"\b");
  EXPECT_EQ(value_of(L"name"), L"Z") << "a selection given backwards is the same selection";
  selection(L"name", TEXT_SELECTION_SET, 0, 0);
  take();
  type(L"name", L"\b");
  EXPECT_TRUE(take().empty()) << "nothing before the caret: no change, no event";

  // The text is the content (which pages read as inner text) and the value attribute alike.
  EXPECT_EQ(text_of(find(L"name")), L"Z");
  EXPECT_EQ(attribute_of(find(L"name"), "value"), L"Z");

  // Set value puts the caret at the end again.
  const HL_VALUE hello{HL_T_STRING, 0, 0, L"hello"};
  ASSERT_EQ(HTMLayoutControlSetValue(find(L"name"), &hello), HL_OK);
  EXPECT_EQ(range(selection(L"name")), std::make_pair(5u, 5u));
  selection(L"para", TEXT_SELECTION_GET, 0, 0, HL_OK_NOT_HANDLED);
}

TEST_F(edit_controls_test, APasswordTakesTypingLikeAnEditWithBothEventsEachTime) {
  EXPECT_EQ(type(L"pass", L"s3cr"), std::vector<bool>(4, true));
  EXPECT_EQ(text_of(find(L"pass")), L"s3cr");
  EXPECT_EQ(value_of(L"pass"), L"s3cr");
  lines each;
  for (int i = 0; i < 4; ++i) each.insert(each.end(), {"changing pass pass", "changed pass pass"});
  EXPECT_EQ(take(), each);
}

TEST_F(edit_controls_test, EachKindTakesItsCharacters) {
  struct row {
    const wchar_t* id;
    std::wstring typed;
    std::wstring text;
    std::size_t changes;  // the characters taken in
  };
  const row rows[] = {
      {L"num", L"-1-2a.3", L"-123", 4},  // digits and one leading minus
      {L"dec", L"1.2.3", L"1.23", 4},    // one decimal point
      {L"cur", L"-.5x", L"-.5", 3},
      {L"ro", L"abc", L"fixed", 0},      // read-only takes nothing
      {L"area", L"\ry", L"x\ny", 2},     // Enter is a new line in a text area
  };
  for (const row& r : rows) {
    take();
    const std::vector<bool> taken = type(r.id, r.typed);
    EXPECT_EQ(value_of(r.id), r.text) << to_utf8(r.id);
    EXPECT_EQ(taken, std::vector<bool>(r.typed.size(), true)) << to_utf8(r.id) << ": refused characters are taken";
    EXPECT_EQ(take().size(), 2 * r.changes) << to_utf8(r.id) << ": events for the characters taken in only";
  }
  // Enter and other control characters are the dialog's in a one-line edit.
  EXPECT_EQ(type(L"name", L"\r\t\x1b"), std::vector<bool>(3, false));
  EXPECT_EQ(value_of(L"name"), L"ab");
}

}  // namespace
