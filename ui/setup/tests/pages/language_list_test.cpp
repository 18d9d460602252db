// The frame's language selection on the real GUI thread: the dialog's four columns and the selector's options
// from the setup language table (and the supported set), the debug tooltips, the current language's mark,
// the dialog opened and left, a choice reloading the page in the new language, and the mirrored Hebrew frame.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "packages/setup_state/identity/setup_languages.h"
#include "ui/setup/tests/pages/frame_page_fixture.h"

namespace {

using plx::ui::window::AttributeText;

struct entry {
  std::wstring id;       // "lang_sel_1033"
  std::wstring title;    // the tooltip
  std::wstring text;     // the native name
  bool current = false;  // the entry carries "dlg_lang_sel"
};

class LanguageList : public plx::setup_testing::frame_page_test {
 protected:
  // The dialog's entries, column by column.
  std::vector<std::vector<entry>> columns() {
    std::vector<std::vector<entry>> result;
    gui([&] {
      for (int column = 1; column <= 4; ++column) {
        std::vector<entry> entries;
        const std::wstring id = L"dlg_lang_main_" + std::to_wstring(column);
        HTMLayoutSelectElementsW(
            window()->GetElementById(id.c_str()), L".dlg_lang_hyper_div",
            [](HELEMENT e, LPVOID out) -> BOOL {
              HELEMENT hyper = plx::ui::window::FirstSelected(e, L".hyper");
              static_cast<std::vector<entry>*>(out)->push_back(
                  {AttributeText(hyper, "id"), AttributeText(hyper, "title"), plx::ui::window::InnerText(hyper),
                   AttributeText(e, "class").find(L"dlg_lang_sel") != std::wstring::npos});
              return FALSE;
            },
            &entries);
        result.push_back(entries);
      }
    });
    return result;
  }
  std::vector<std::size_t> column_sizes() {
    std::vector<std::size_t> sizes;
    for (const auto& column : columns()) sizes.push_back(column.size());
    return sizes;
  }
  std::vector<entry> entries() {
    std::vector<entry> all;
    for (const auto& column : columns()) all.insert(all.end(), column.begin(), column.end());
    return all;
  }
  // The selector's options: their values in order.
  std::vector<std::wstring> options() {
    std::vector<std::wstring> values;
    gui([&] {
      HTMLayoutSelectElementsW(
          window()->GetElementById(L"combo_lang"), L"popup > option",
          [](HELEMENT e, LPVOID out) -> BOOL {
            static_cast<std::vector<std::wstring>*>(out)->push_back(AttributeText(e, "value"));
            return FALSE;
          },
          &values);
    });
    return values;
  }
  // The first `count` languages of the table.
  static std::set<std::uint16_t> first_languages(std::size_t count) {
    std::set<std::uint16_t> ids;
    for (const auto& language : plx::mervik::GetLanguageTable()) {
      if (ids.size() == count) break;
      ids.insert(language.language_id);
    }
    return ids;
  }
  std::wstring current_entry() {
    for (const entry& e : entries())
      if (e.current) return e.id;
    return L"<none>";
  }
  // The GUI events of `types` in the order they came since the last look.
  std::vector<std::string> language_events() {
    std::vector<std::string> picked;
    for (const std::string& type : gui_events())
      if (type != "1.2.1") picked.push_back(type);  // the page hits of the reloads
    return picked;
  }
};

TEST_F(LanguageList, TheColumnsTakeThirteenEntriesAndTheFourthTheRest) {
  struct row {
    std::size_t listed;
    std::vector<std::size_t> sizes;
  };
  const std::size_t table = plx::mervik::GetLanguageTable().size();
  ASSERT_EQ(table, 45u) << "the main brand's table";
  for (const row& r : {row{40, {13, 13, 13, 1}}, row{13, {13, 0, 0, 0}}, row{14, {13, 1, 0, 0}},
                       row{45, {13, 13, 13, 6}}, row{60, {13, 13, 13, 21}}}) {
    SCOPED_TRACE(r.listed);
    std::vector<plx::mervik::SetupLanguage> added;
    // Beyond the table's own languages: rows of made-up ids with a name the table has.
    for (std::size_t extra = table; extra < r.listed; ++extra) {
      plx::mervik::SetupLanguage language;
      language.language_id = static_cast<std::uint16_t>(40000 + extra);
      language.string_id = 22024;
      added.push_back(language);
    }
    gui([&] {
      auto& languages = plx::mervik::GetLanguageTable();
      languages.insert(languages.end(), added.begin(), added.end());
    });
    storage.supported_languages = r.listed <= table ? first_languages(r.listed) : std::set<std::uint16_t>{};
    show(plx::mervik::kPageIntro);
    gui([&] { plx::mervik::GetLanguageTable().resize(table); });
    EXPECT_EQ(column_sizes(), r.sizes);
    EXPECT_EQ(options().size(), r.listed) << "the selector lists the same languages";
  }
}

TEST_F(LanguageList, ASupportedSetListsOnlyTheLanguagesItSharesWithTheTableInTableOrder) {
  storage.supported_languages = {1031, 1033, 9999, 1037};
  show(plx::mervik::kPageIntro);
  std::vector<std::wstring> ids;
  for (const entry& e : entries()) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::wstring>{L"lang_sel_1033", L"lang_sel_1031", L"lang_sel_1037"}));
  EXPECT_EQ(options(), (std::vector<std::wstring>{L"1033", L"1031", L"1037"}));
  EXPECT_EQ(value(L"combo_lang"), L"1033") << "the selector shows the current language";
}

TEST_F(LanguageList, EachEntryNamesItsLanguageNativelyAndLocallyAndTheDebugSwitchAddsTheId) {
  storage.supported_languages = {1033, 1031};
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    storage.debug = debug;
    storage.language = 1031;
    show(plx::mervik::kPageIntro);
    const std::vector<entry> listed = entries();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].text, L"English");
    EXPECT_EQ(listed[0].title, debug ? L"Englisch (1033)" : L"Englisch") << "the name in the page's language";
    EXPECT_EQ(listed[1].text, L"Deutsch");
    EXPECT_EQ(listed[1].title, debug ? L"Deutsch (1031)" : L"Deutsch");
  }
}

TEST_F(LanguageList, ChoosingALanguageReloadsThePageInItAndMovesTheMark) {
  storage.supported_languages = {1033, 1031};
  show(plx::mervik::kPageIntro);
  EXPECT_EQ(current_entry(), L"lang_sel_1033");
  language_events();

  engine_click(L"dlg_lang_hyper");
  EXPECT_FALSE(has(L"dlg_lang", "hidden"));
  EXPECT_TRUE(has(L"dlg_content", "hidden"));
  EXPECT_TRUE(has(L"dlg_bottom", "hidden"));
  EXPECT_FALSE(has(L"dlg_bottom_lang", "hidden")) << "the main brand's dialog has its bottom bar";
  EXPECT_TRUE(has(L"lang_back_xal", "hidden"));
  EXPECT_TRUE(has(L"dlg_lang_hyper", "hidden"));
  EXPECT_TRUE(has(L"dlg_lang_hyper", "disabled"));
  UINT title_state = 0;
  gui([&] { HTMLayoutGetElementState(window()->GetElementById(L"page_lang_title"), &title_state); });
  EXPECT_NE(title_state & STATE_FOCUS, 0u);
  keep_picture("language_dialog");

  engine_click(L"lang_sel_1031");
  EXPECT_EQ(storage.language, 1031);
  ASSERT_TRUE(eventually([&] { return current_entry() == L"lang_sel_1031"; })) << "no reload in the new language";
  EXPECT_EQ(text(L"dlg_lang_hyper_text"), L"Deutsch");
  EXPECT_TRUE(has(L"dlg_lang", "hidden")) << "the reload closes the dialog";
  EXPECT_EQ(window()->CurrentPage(), plx::mervik::kPageIntro);
  EXPECT_EQ(language_events(), (std::vector<std::string>{"1.2.2", "1.2.3", "1.2.5"}));
  std::vector<std::wstring> screens;  // of the language screen's hits
  for (const auto& event : all_gui_events())
    if (event->GetType().third == 3) screens.push_back(plx::event_manager::testing::TextParam(*event, L"ScreenName"));
  EXPECT_EQ(screens, std::vector<std::wstring>{L"langsel"});
}

TEST_F(LanguageList, LeavingTheDialogReloadsThePageInTheSameLanguage) {
  show(plx::mervik::kPageIntro);
  engine_click(L"dlg_lang_hyper");
  ASSERT_FALSE(has(L"dlg_lang", "hidden"));
  language_events();
  engine_click(L"lang_cancel");
  ASSERT_TRUE(eventually([&] { return has(L"dlg_lang", "hidden"); })) << "no reload";
  EXPECT_FALSE(has(L"dlg_content", "hidden"));
  EXPECT_EQ(storage.language, 1033);
  EXPECT_EQ(language_events(), (std::vector<std::string>{"1.2.4"}));
}

TEST_F(LanguageList, ALanguageIdWithoutANumberAndTheActiveLanguageChangeNothing) {
  storage.edition = 21;
  storage.debug = true;
  show(plx::mervik::kPageIntro);
  language_events();
  for (const wchar_t* id : {L"lang_sel_", L"lang_sel_x1031", L"my_lang_sel_"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(id)));
    gui([&] { frame_behaviour()->OnCommand(id, frame_behaviour()->BoundElement(), frame_behaviour()->BoundElement()); });
    EXPECT_EQ(storage.language, 1033);
  }
  // The selector's choice, as the drop-down raises it.
  const auto choose = [&](const wchar_t* language) {
    gui([&] {
      HELEMENT combo = window()->GetElementById(L"combo_lang");
      const HL_VALUE chosen{HL_T_STRING, 0, 0, language};
      HTMLayoutControlSetValue(combo, &chosen);
      BOOL handled = FALSE;
      HTMLayoutSendEvent(combo, SELECT_SELECTION_CHANGED, combo, 0, &handled);
    });
  };
  choose(L"1033");
  EXPECT_EQ(storage.language, 1033);
  EXPECT_EQ(language_events(), std::vector<std::string>{}) << "the active language reloads nothing";
  choose(L"1031");
  EXPECT_EQ(storage.language, 1031);
  EXPECT_EQ(language_events(), std::vector<std::string>{"1.2.5"});
  ASSERT_TRUE(eventually([&] { return value(L"combo_lang") == L"1031"; })) << "no reload in the new language";
}

TEST_F(LanguageList, HebrewMirrorsTheFrame) {
  storage.edition = 1;
  struct look {
    std::wstring dir;
    RECT title{};
    RECT close{};
    RECT next{};
  };
  const auto look_at = [&](std::uint16_t language) {
    storage.language = language;
    show(plx::setup_testing::k_bare_page);
    look l;
    gui([&] {
      HELEMENT frame_root = nullptr;  // the frame page's html element
      HTMLayoutGetParentElement(window()->GetElementById(L"body"), &frame_root);
      l.dir = AttributeText(frame_root, "dir");
    });
    l.title = box(L"title").value_or(RECT{});
    l.close = box(L"close").value_or(RECT{});
    l.next = box(L"next").value_or(RECT{});
    return l;
  };
  const look english = look_at(1033);
  keep_picture("frame_english");
  const look hebrew = look_at(1037);
  keep_picture("frame_hebrew");
  EXPECT_EQ(english.dir, L"ltr");
  EXPECT_EQ(hebrew.dir, L"rtl");
  EXPECT_LT(english.title.left, english.close.left) << "the title left of the caption's buttons";
  EXPECT_GT(hebrew.title.left, hebrew.close.left) << "mirrored: the buttons on the left";
  EXPECT_LT(hebrew.next.left, english.next.left) << "the button bar on the left";
  EXPECT_EQ(text(L"back"), L"\u05d4\u05e7\u05d5\u05d3\u05dd");
}

}  // namespace
