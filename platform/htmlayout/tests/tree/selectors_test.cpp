// Selectors over one fixture: every selector form the pages and the framework write, states and case rules,
// malformed selectors and selectors that would be costly on a deep tree.
#include <gtest/gtest.h>

#include <string>

#include "platform/htmlayout/tests/html_test_window.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::testing;

// Runs selectors against one page and compares the elements they select, written as a list of ids,
// with the expected list. The page holds at least one element for each kind of selector, and
// states that markup does not set are added by calls before the table runs. Selecting looks below
// the root, while HTMLayoutSelectParentW starts at the given element and goes up. A selector that
// matches nothing answers HL_OK and a malformed one HL_BAD_PARAMETER, so the tests check result
// and list together. The last test replaces the page with a deep one.
constexpr const char* k_page =
    "<html><body #body .page>"
    "<div .caption><span .hyper #help accesskey='N'>Help</span></div>"
    "<div .list #list><table><tr><th #h1>H1</th><th #h2>H2</th></tr><tr><td>c1</td><td><b #c2b>c2</b></td></tr>"
    "</table></div>"
    "<button #next>Next</button><button #hide hidden>X</button>"
    "<widget type=\"select-dropdown\" #dd><popup><option #o1>A</option><option #o2>B</option></popup></widget>"
    "<widget type=checkbox #cb enable_when=\"x\"></widget>"
    "<menu><li #m1>one</li></menu><frame src=\"res:x\" #fr>"
    "<div .taskbar><div .sub_menu><div .item #ti>t</div></div></div>"
    "<p lang=\"en-US\" class=\"Word other\" #lang data=\"abcdef\"></p>"
    "</body></html>";

class selectors_test : public html_view_test {
 protected:
  std::string page() const override { return k_page; }
  // The ids (else tags) of the elements the selector selects under the root, in document order.
  std::wstring select(const std::wstring& selector, HLRESULT* result = nullptr) {
    std::wstring out;
    const HLRESULT r = HTMLayoutSelectElementsW(
        root_, selector.c_str(),
        [](HELEMENT e, LPVOID p) -> BOOL {
          // Names are joined with commas, the first one without, so two header cells give "h1,h2".
          // An element without an id shows its tag, as in "menu".
          auto* out = static_cast<std::wstring*>(p);
          const std::wstring id = attribute_of(e, "id");
          if (!out->empty()) *out += L',';
          *out += id != L"<none>" ? id : plx::platform::from_utf8(tag_of(e));
          // FALSE keeps the selection going, so the list holds all matches and not just the first.
          return FALSE;
        },
        &out);
    if (result) *result = r;
    return out;
  }
};

TEST_F(selectors_test, EverySelectorFormMatchesAsWritten) {
  // These states decide rows of the table: o2 is the current option, cb has focus and is checked,
  // and next is disabled, which leaves hide as the one enabled button.
  HTMLayoutSetElementState(by_id(root_, L"o2"), STATE_CURRENT, 0, TRUE);
  HTMLayoutSetElementState(by_id(root_, L"cb"), STATE_FOCUS | STATE_CHECKED, 0, TRUE);
  HTMLayoutSetElementState(by_id(root_, L"next"), STATE_DISABLED, 0, TRUE);
  struct row {
    const wchar_t* selector;
    const wchar_t* selected;
  };
  // Tags and attribute names match in any case, while ids, classes and values match exactly. That
  // is why P[LANG|=en] finds the paragraph and .word, #Help and [accesskey=n] find nothing. The |=
  // form wants the whole value or a part that ends before a hyphen: "en-US" matches en but not
  // en-U. ~= wants a whole word, so "oth" does not match "other", and ^= with an empty value
  // matches nothing.
  const row rows[] = {
      {L".list > table > tr > th", L"h1,h2"},
      {L"button:not(button[hidden])", L"next"},
      {L"option:current", L"o2"},
      {L"widget[type=\"select-dropdown\"] option", L"o1,o2"},
      {L"menu li", L"m1"},
      {L"td > *", L"c2b"},
      {L"[accesskey='N']", L"help"},
      {L"*[enable_when],*[show_when]", L"cb"},
      {L"frame[src=\"res:x\"]", L"fr"},
      {L"widget:focus", L"cb"},
      {L".taskbar .sub_menu .item", L"ti"},
      {L"widget[type=checkbox]:checked", L"cb"},
      {L"[hidden]", L"hide"},
      {L"button:disabled", L"next"},
      {L"button:enabled", L"hide"},
      {L".Word", L"lang"},
      {L".word", L""},
      {L"#Help", L""},
      {L"[accesskey=n]", L""},
      {L"P[LANG|=en]", L"lang"},
      {L"[lang|=en-U]", L""},
      {L"[data^=abc][data$=def][data*=cde]", L"lang"},
      {L"[data^=\"\"]", L""},
      {L"[class~=other]", L"lang"},
      {L"[class~=oth]", L""},
      {L"TH:first-child", L"h1"},
      {L"th:last-child", L"h2"},
      {L":root", L""},  // the element selected under is the root itself, never its own descendant
      {L"widget:empty", L"cb"},
      {L"div.caption + div", L"list"},
      {L"div.caption ~ button", L"next,hide"},
      {L"#help ~ *", L""},
      {L"body > *:not(div):not(button):not(widget)", L"menu,fr,lang"},
      {L"html :root, tr > td b", L"c2b"},
  };
  for (const row& r : rows) {
    // Starts as a failure, so a row that expects an empty list must still get HL_OK from the call.
    HLRESULT result = HL_FAILED;
    EXPECT_EQ(select(r.selector, &result), r.selected) << r.selector;
    EXPECT_EQ(result, HL_OK) << r.selector;
  }

  // The element itself and its ancestors, up to a depth.
  HELEMENT b = by_id(root_, L"c2b");
  HELEMENT found = nullptr;
  // The number is how many elements are tested, the starting one included: 1 is b alone, 2 is b
  // and td, and 0 sets no limit. The table is the fourth on the way up (b, td, tr, table), out of
  // reach for 2.
  EXPECT_EQ(HTMLayoutSelectParentW(b, L"b", 1, &found), HL_OK);
  EXPECT_EQ(found, b);
  EXPECT_EQ(HTMLayoutSelectParentW(b, L"table", 2, &found), HL_OK);
  EXPECT_EQ(found, nullptr) << "two levels: b and td";
  EXPECT_EQ(HTMLayoutSelectParentW(b, L"div.list", 0, &found), HL_OK);
  EXPECT_EQ(found, by_id(root_, L"list"));
  // Unlike the selection above, this call tests the element it is given, so the root can match
  // here.
  EXPECT_EQ(HTMLayoutSelectParentW(root_, L":root", 1, &found), HL_OK);
  EXPECT_EQ(found, root_);
}

TEST_F(selectors_test, MalformedSelectorsMatchNothingAndSaySo) {
  // Its characters would make an ordinary tag name; the length alone gets it refused.
  const std::wstring long_one(20000, L'a');
  for (const std::wstring& text : {std::wstring(L""), std::wstring(L".."), std::wstring(L"[a"), std::wstring(L"a >"),
                                   std::wstring(L"> a"), std::wstring(L":nosuch"), std::wstring(L"a[x~]"),
                                   std::wstring(L"::"), std::wstring(L":not(:not(a))"), std::wstring(L"#"),
                                   std::wstring(L"a,"), std::wstring(L"[a='x]"), std::wstring(L"a b)"), long_one}) {
    HLRESULT result = HL_OK;
    // The message is cut to 40 characters, which keeps a failure of the long selector readable.
    EXPECT_EQ(select(text, &result), L"") << plx::platform::to_utf8(text).substr(0, 40);
    EXPECT_EQ(result, HL_BAD_PARAMETER) << plx::platform::to_utf8(text).substr(0, 40);
  }
  // Starts as a non-null value, so the check below proves that a refused selector clears the
  // result.
  HELEMENT found = reinterpret_cast<HELEMENT>(1);
  EXPECT_EQ(HTMLayoutSelectParentW(root_, L"a >", 0, &found), HL_BAD_PARAMETER);
  EXPECT_EQ(found, nullptr);
}

TEST_F(selectors_test, DescendantChainsOnADeepTreeStayCheap) {
  std::string deep;
  // The divs are not closed, so each one opens inside the one before, 200 deep.
  for (int i = 0; i < 200; ++i) deep += "<div>";
  ASSERT_TRUE(load_page(window_, deep));
  root_ = root_of(window_);
  // Sixty descendant compounds that almost match everywhere: without remembering failures this walk is
  // exponential in the compounds.
  std::wstring chain;
  for (int i = 0; i < 60; ++i) chain += L"div ";
  chain += L"span";
  HLRESULT result = HL_FAILED;
  EXPECT_EQ(select(chain, &result), L"");
  EXPECT_EQ(result, HL_OK);
  std::wstring matching;
  for (int i = 0; i < 60; ++i) matching += L"div ";
  // Just the innermost div is empty. It has 199 div ancestors, more than the sixty the chain asks
  // for, so it is the one match and shows up by its tag, as it has no id.
  matching += L"div:empty";
  EXPECT_EQ(select(matching, &result), L"div");
}

}  // namespace
