// Styles: the CSS reader (comments, at-rules, strings, malformed selectors, `!important`, script values,
// bounds), the cascade over a window's tree (user-agent sheet, master, window and document sheets, style
// attribute and run-time properties; specificity and order; documents of frames apart, includes joined),
// computed lengths, and visibility from display and visibility, inherited across frames.
#include <gtest/gtest.h>

#include <string>

#include "platform/htmlayout/styles/cascade.h"
#include "platform/htmlayout/styles/style_sheet.h"
#include "platform/htmlayout/tests/html_test_window.h"
#include "platform/objects/objects.h"
#include "platform/processes/threads/threads.h"

namespace {

using namespace plx::testing;
using namespace plx::htmlayout;

std::wstring first_value(const style_sheet& s, const std::string& name) {
  for (const style_rule& r : s.rules)
    for (const declaration& d : r.declarations)
      if (d.name == name) return d.value + (d.important ? L" !" : L"");
  return L"<none>";
}

TEST(css_reader_test, ReadsRulesAsCssDoes) {
  struct row {
    const wchar_t* text;
    std::size_t rules;
    std::string name;
    const wchar_t* value;
  };
  const row rows[] = {
      {L"/* c */ a { color: red } /* d */", 1, "color", L"red"},
      {L"A { COLOR : Red ; }", 1, "color", L"Red"},
      {L"@media screen { a { color: red } } b { color: blue }", 1, "color", L"blue"},
      {L"@import \"x.css\"; b { color: blue }", 1, "color", L"blue"},
      {L"a[ { color: red } b { color: blue }", 1, "color", L"blue"},  // malformed selector: rule dropped
      {L"a:unknown { color: red } b { color: blue }", 1, "color", L"blue"},
      {L"a { content: \"};{\"; color: red }", 1, "color", L"red"},
      {L"a { color: red !important }", 1, "color", L"red !"},
      {L"a { color: /* x */ red }", 1, "color", L"red"},
      {L"a { width: 10px", 1, "width", L"10px"},  // unclosed block: read to the end
      {L"a { novalue; color: red; : x; bad name: 1 }", 1, "color", L"red"},
      {L"a { assigned!: self.a = 1; self.b = f(\"x;y\"); color: red }", 1, "assigned!",
       L"self.a = 1; self.b = f(\"x;y\")"},
      {L"a { click!: go() }", 1, "click!", L"go()"},
      {L"}}}; a { color: red }", 1, "color", L"red"},
      {L"a { x: { nested } ; color: red } b { y: 1 }", 2, "y", L"1"},
      {L"a", 0, "color", L"<none>"},
      {L"{{{{", 0, "color", L"<none>"},
  };
  for (const row& r : rows) {
    const style_sheet s = parse_style_sheet(r.text);
    EXPECT_EQ(s.rules.size(), r.rules) << plx::platform::to_utf8(r.text);
    EXPECT_EQ(first_value(s, r.name), r.value) << plx::platform::to_utf8(r.text);
  }
  // The script value runs to the ";" a new declaration follows, so its own statements stay together.
  const style_sheet s = parse_style_sheet(L"a { assigned!: self.a = 1; self.b = 2; color: red }");
  ASSERT_EQ(s.rules.size(), 1u);
  ASSERT_EQ(s.rules[0].declarations.size(), 2u);
  EXPECT_EQ(s.rules[0].declarations[0].value, L"self.a = 1; self.b = 2");
}

TEST(css_reader_test, SpecificityCountsIdsClassesAndTypes) {
  const style_sheet s = parse_style_sheet(L"a, #b .c, ul li:not(.x) > [y] { z: 1 }");
  ASSERT_EQ(s.rules.size(), 1u);
  ASSERT_EQ(s.rules[0].items.size(), 3u);
  EXPECT_EQ(s.rules[0].items[0].specificity, 0x000001u);
  EXPECT_EQ(s.rules[0].items[1].specificity, 0x010100u);
  EXPECT_EQ(s.rules[0].items[2].specificity, 0x000202u);
}

TEST(css_reader_test, HostileSheetsStayBounded) {
  // Deep braces, a megabyte of one value, and more rules than a sheet keeps: a sheet, never a crash.
  const std::wstring deep = L"a { x: " + std::wstring(200000, L'{') + L" } b { y: 1 }";
  EXPECT_LE(parse_style_sheet(deep).rules.size(), 1u);
  const std::wstring long_value = L"a { x: " + std::wstring(1 << 20, L'v') + L" } b { y: 1 }";
  EXPECT_EQ(first_value(parse_style_sheet(long_value), "x"), L"<none>");
  std::wstring many;
  for (int i = 0; i < 5000; ++i) many += L"a{x:1}";
  EXPECT_EQ(parse_style_sheet(many).rules.size(), k_max_rules);
  std::wstring decls = L"a{";
  for (int i = 0; i < 1000; ++i) decls += L"x:1;";
  EXPECT_EQ(parse_style_sheet(decls + L"}").rules[0].declarations.size(), k_max_declarations);
}

TEST(css_lengths_test, PixelsFromDipsUnitlessAndPx) {
  EXPECT_EQ(length_in_pixels(L"200dip", 96), 200.0);
  EXPECT_EQ(length_in_pixels(L"200dip", 144), 300.0);
  EXPECT_EQ(length_in_pixels(L"12", 144), 12.0);
  EXPECT_EQ(length_in_pixels(L"-10", 96), -10.0);
  EXPECT_EQ(length_in_pixels(L"\u221210", 96), -10.0);  // the minus sign as written in pages
  EXPECT_EQ(length_in_pixels(L"1.5px", 96), 1.5);
  EXPECT_FALSE(length_in_pixels(L"10em", 96));
  EXPECT_FALSE(length_in_pixels(L"auto", 96));
  EXPECT_FALSE(length_in_pixels(L"-", 96));
  EXPECT_FALSE(length_in_pixels(L"99999999999", 96));
}

class cascade_test : public html_view_test {
 protected:
  std::string page() const override {
    return "<html><head><link rel=stylesheet href=\"res:linked.css\"><style>"
           "p { color: red } .a { color: green } #x { color: blue } p.imp { color: black !important }"
           "#box { width: 200dip; height: 12; min-width: -10 } .gone { display: none } .ghost { visibility: collapse }"
           "</style></head><body #body>"
           "<p #plain>t</p><p .a #cls>t</p><p .a #x>t</p><p .a #x2 style=\"color: purple\">t</p>"
           "<p .imp #imp style=\"color: purple\">t</p><div #box></div>"
           "<div .gone><span #inside_gone>t</span></div><span .ghost #ghost>t</span><div hidden #hid>t</div>"
           "<popup #pop>p</popup><p #linked>t</p><include src=\"res:part\"></include><p #late>t</p>"
           "<frame #fr src=\"res:inner\"></frame></body></html>";
  }
  std::map<std::wstring, std::string> page_resources() const override {
    return {{L"res:linked.css", "#linked { color: teal } #late { color: navy }"},
            {L"res:part", "<style>#late { color: olive }</style><p #in_part>t</p>"},
            {L"res:inner", "<html><style>p { color: maroon }</style><body #inner_body><p #inner_p>t</p>"
                           "<p .a #inner_a>t</p></body></html>"}};
  }
  HELEMENT inner(const wchar_t* id) { return by_id(find(L"fr"), id); }
};

TEST_F(cascade_test, TheCascadeOrdersSheetsSpecificityAndImportance) {
  struct row {
    const wchar_t* id;
    const wchar_t* color;
  };
  const row rows[] = {
      {L"plain", L"red"}, {L"cls", L"green"}, {L"x", L"blue"}, {L"x2", L"purple"}, {L"imp", L"black"},
      {L"linked", L"teal"},
      {L"late", L"olive"},  // the include's sheet joins the document after the linked one
  };
  for (const row& r : rows) EXPECT_EQ(style_value(find(r.id), "color"), r.color) << plx::platform::to_utf8(r.id);
  // The frame's document has its own sheets: neither side's rules cross.
  EXPECT_EQ(style_value(inner(L"inner_p"), "color"), L"maroon");
  EXPECT_EQ(style_value(inner(L"inner_a"), "color"), L"maroon");
  // The user-agent sheet: display by tag, the default font inherited.
  EXPECT_EQ(style_value(find(L"box"), "display"), L"block");
  EXPECT_EQ(style_value(find(L"ghost"), "display"), L"inline");
  EXPECT_NE(style_value(find(L"plain"), "font-family").find(L"DejaVu Sans"), std::wstring::npos);
  // Lengths in pixels; a negative size is 0.
  EXPECT_EQ(style_value(find(L"box"), "width"), L"200px");
  EXPECT_EQ(style_value(find(L"box"), "height"), L"12px");
  EXPECT_EQ(style_value(find(L"box"), "min-width"), L"0px");
}

TEST_F(cascade_test, RunTimePropertiesStandAboveTheStyleAttribute) {
  HELEMENT x2 = find(L"x2");
  ASSERT_EQ(HTMLayoutSetStyleAttribute(x2, "Color", L"orange"), HL_OK);
  EXPECT_EQ(style_value(x2, "color"), L"orange");  // no update needed for an answer
  ASSERT_EQ(HTMLayoutSetStyleAttribute(x2, "color", nullptr), HL_OK);
  EXPECT_EQ(style_value(x2, "color"), L"purple");
  EXPECT_EQ(HTMLayoutSetStyleAttribute(x2, nullptr, L"x"), HL_BAD_PARAMETER);
  // Attribute changes take effect at the next answer.
  HTMLayoutSetAttributeByName(x2, "style", nullptr);
  HTMLayoutSetAttributeByName(x2, "id", L"plain2");
  EXPECT_EQ(style_value(x2, "color"), L"green");
}

TEST_F(cascade_test, MasterAndWindowSheetsReachTheirDocuments) {
  const std::string master = "p { text-indent: 4 } #inner_p { cursor: hand }";
  ASSERT_TRUE(HTMLayoutAppendMasterCSS(reinterpret_cast<const BYTE*>(master.data()), static_cast<UINT>(master.size())));
  // A sheet appended after the page was styled reaches it at the next answer.
  EXPECT_EQ(style_value(find(L"plain"), "text-indent"), L"4px");
  const std::string window_css = "\xEF\xBB\xBFp { white-space: pre } #inner_p { white-space: nowrap }";
  ASSERT_TRUE(HTMLayoutSetCSS(window_, reinterpret_cast<const BYTE*>(window_css.data()),
                              static_cast<UINT>(window_css.size()), L"", L"screen"));
  const std::string print_css = "p { color: gray }";
  ASSERT_TRUE(HTMLayoutSetCSS(window_, reinterpret_cast<const BYTE*>(print_css.data()),
                              static_cast<UINT>(print_css.size()), nullptr, L"print"));
  // The master sheet in every document, the window's in its main document only, below the page's own.
  EXPECT_EQ(style_value(find(L"plain"), "text-indent"), L"4px");
  EXPECT_EQ(style_value(inner(L"inner_p"), "text-indent"), L"4px");
  EXPECT_EQ(style_value(inner(L"inner_p"), "cursor"), L"hand");
  EXPECT_EQ(style_value(find(L"plain"), "white-space"), L"pre");
  EXPECT_EQ(style_value(inner(L"inner_p"), "white-space"), L"<none>");
  EXPECT_EQ(style_value(find(L"plain"), "color"), L"red");
}

TEST_F(cascade_test, AnotherThreadAppendsMasterSheetsButTouchesNoView) {
  struct probe {
    HWND window;
    HELEMENT element;
    HLRESULT style = HL_OK, update = HL_OK, commit = HL_OK;
    BOOL css = TRUE, option = TRUE, master = FALSE;
  } p{window_, find(L"plain")};
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID param) -> DWORD {
        auto* p = static_cast<probe*>(param);
        const std::string css = "p { cursor: wait }";
        const auto* bytes = reinterpret_cast<const BYTE*>(css.data());
        p->style = HTMLayoutSetStyleAttribute(p->element, "color", L"pink");
        p->update = HTMLayoutUpdateElement(p->element, TRUE);
        p->commit = HTMLayoutCommitUpdates(p->window);
        p->css = HTMLayoutSetCSS(p->window, bytes, static_cast<UINT>(css.size()), nullptr, nullptr);
        p->option = HTMLayoutSetOption(p->window, HL_OPTION_FONT_SMOOTHING, 3);
        p->master = HTMLayoutAppendMasterCSS(bytes, static_cast<UINT>(css.size()));
        return 0;
      },
      &p, 0, nullptr);
  ASSERT_NE(t, nullptr);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_EQ(p.style, HL_INVALID_HWND);
  EXPECT_EQ(p.update, HL_INVALID_HWND);
  EXPECT_EQ(p.commit, HL_INVALID_HWND);
  EXPECT_FALSE(p.css);
  EXPECT_FALSE(p.option);
  EXPECT_TRUE(p.master);
  EXPECT_EQ(style_value(find(L"plain"), "color"), L"red");
  EXPECT_EQ(style_value(find(L"plain"), "cursor"), L"wait");  // the process-wide sheet
}

TEST_F(cascade_test, VisibilityFollowsDisplayAndVisibilityAcrossFrames) {
  EXPECT_TRUE(visible(find(L"plain")));
  EXPECT_FALSE(visible(find(L"inside_gone")));
  EXPECT_FALSE(visible(find(L"ghost")));
  EXPECT_FALSE(visible(find(L"hid")));
  // A popup shows only in the popup state; the next answer sees the state change.
  HELEMENT pop = find(L"pop");
  EXPECT_FALSE(visible(pop));
  HTMLayoutSetElementState(pop, STATE_POPUP, 0, FALSE);
  EXPECT_TRUE(visible(pop));
  // Hidden moves; a frame hidden hides its document.
  HTMLayoutSetAttributeByName(find(L"hid"), "hidden", nullptr);
  HTMLayoutSetAttributeByName(find(L"plain"), "hidden", L"");
  EXPECT_TRUE(visible(find(L"hid")));
  EXPECT_FALSE(visible(find(L"plain")));
  EXPECT_TRUE(visible(inner(L"inner_p")));
  HTMLayoutSetStyleAttribute(find(L"fr"), "visibility", L"hidden");
  EXPECT_FALSE(visible(inner(L"inner_p")));
}

// Hostile pages: a megabyte attribute, a sheet of nothing but braces, a behaviour list without end and
// deep nesting give a styled tree and clear answers.
class hostile_page_test : public html_view_test {
 protected:
  std::string page() const override {
    std::string names;
    for (int i = 0; i < 2000; ++i) names += "N" + std::to_string(i) + " ";
    std::string text = "<html><style>" + std::string(1 << 20, '{') + "</style><style>@media{{{{ ;;; }}}} "
                       "p { color: red } #many { behavior: " + names + "}</style><body>"
                       "<p #big style=\"color: " + std::string(1 << 20, 'x') + "\" class=\"" +
                       std::string(1 << 20, 'c') + "\">t</p><p #many>t</p>";
    for (int i = 0; i < 10000; ++i) text += "<div>";
    return text + "<span #deep>t</span>";
  }
};

TEST_F(hostile_page_test, GivesAStyledTreeAndClearAnswers) {
  HELEMENT big = find(L"big");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(style_value(big, "color"), L"red");  // the oversized inline value is dropped, the rule stands
  EXPECT_TRUE(visible(big));
  HELEMENT deep = find(L"deep");
  ASSERT_NE(deep, nullptr);
  EXPECT_TRUE(visible(deep));
  EXPECT_EQ(HTMLayoutUpdateWindow(window_), TRUE);
  // The behaviour list is bounded: at most 32 names of one element are asked for.
  std::size_t asked = 0;
  for (const std::string& l : resources_.journal) asked += l.rfind("attach N", 0) == 0;
  EXPECT_EQ(asked, 32u);
  // A megabyte run-time value is refused, a null name too.
  EXPECT_EQ(HTMLayoutSetStyleAttribute(big, "color", std::wstring(1 << 20, L'y').c_str()), HL_BAD_PARAMETER);
  EXPECT_EQ(HTMLayoutGetStyleAttribute(big, nullptr, nullptr, nullptr), HL_BAD_PARAMETER);
}

}  // namespace
