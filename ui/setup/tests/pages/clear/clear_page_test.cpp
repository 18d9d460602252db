// The removal tool page: the edition list the installed edition offers and preselects, the page's texts and
// language selector, next's checks of the fields and the edition, the mark that typing clears, and the folder
// picker.
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "products/identity/edition_names.h"
#include "ui/setup/tests/pages/clear/clear_page_fixture.h"

namespace {

using plx::setup_testing::edition_option;

const std::vector<std::int32_t> kMainBrand = {1, 2, 3, 12, 14, 19, 20, 21, 22};

std::vector<edition_option> options_of(const std::vector<std::int32_t>& codes) {
  std::vector<edition_option> options;
  for (const std::int32_t code : codes) {
    std::wstring text = plx::branding::GetProductDisplayName(code, true, 1033);
    if (code == 21) text += PxBehav_Clear::kEdition21Suffix;
    options.push_back({code, text});
  }
  return options;
}

class ClearPage : public plx::setup_testing::clear_page_test {};

TEST_F(ClearPage, TheInstalledEditionChoosesTheListAndItsPreselection) {
  const struct {
    std::int32_t installed;
    std::vector<std::int32_t> offered;
    std::int32_t current;  // 0: none
  } rows[] = {
      {1, kMainBrand, 1},   {7, kMainBrand, 14},  {4, kMainBrand, 14}, {11, kMainBrand, 14}, {12, kMainBrand, 12},
      {21, kMainBrand, 21}, {22, kMainBrand, 22}, {16, {15, 16, 17}, 16}, {17, {15, 16, 17}, 17},
      // Edition 18 is offered the main brand's list, which does not hold it: nothing is preselected.
      {18, kMainBrand, 0},  {13, {}, 0},          {23, {}, 0},         {-1, {}, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "installed edition " << r.installed);
    storage.edition = r.installed;
    ASSERT_NE(show_clear(), nullptr);
    EXPECT_EQ(edition_options(), options_of(r.offered));
    EXPECT_EQ(current_edition(), r.current);
    if (r.current != 0) {
      EXPECT_EQ(value(L"combo_edition"), std::to_wstring(r.current));
    }
  }
}

TEST_F(ClearPage, EditionTwentyOneCarriesItsSuffix) {
  storage.edition = 21;
  ASSERT_NE(show_clear(), nullptr);
  EXPECT_TRUE(std::regex_match(std::wstring(PxBehav_Clear::kEdition21Suffix), std::wregex(LR"( \w+)")))
      << "a blank and one word";
  const std::vector<edition_option> options = edition_options();
  ASSERT_EQ(options.size(), kMainBrand.size());
  EXPECT_EQ(options[7].code, 21);
  EXPECT_EQ(options[7].text, std::wstring(L"Dorad One") + PxBehav_Clear::kEdition21Suffix);
  EXPECT_EQ(options[8].text, L"Dorad One") << "edition 22 keeps the shared name";
}

TEST_F(ClearPage, TheFieldsTextsButtonsAndLanguageSelector) {
  const struct {
    std::int32_t edition;
    std::set<std::uint16_t> languages;
    const wchar_t* selector;
    bool shown;
  } rows[] = {
      {1, {}, L"dlg_lang_hyper", true},
      {1, {1033}, L"dlg_lang_hyper", false},
      {21, {1033, 1031}, L"combo_lang", true},
      {22, {1033}, L"combo_lang", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "edition " << r.edition << ", " << r.languages.size() << " languages");
    storage.edition = r.edition;
    storage.supported_languages = r.languages;
    ASSERT_NE(show_clear(), nullptr);
    EXPECT_EQ(value(L"program_dir"), plx::setup_testing::k_program_folder);
    EXPECT_EQ(value(L"data_dir"), plx::setup_testing::k_data_folder);
    EXPECT_FALSE(marked(L"program_dir"));
    EXPECT_FALSE(marked(L"data_dir"));
    EXPECT_EQ(text(L"headline"), L"Welcome to Dorad Uninstall Tool");
    EXPECT_EQ(text(L"txt1"),
              L"Select the installation program directory. If you are not sure, leave the box unchanged.");
    EXPECT_EQ(text(L"txt2"), L"Select the installation data directory. If you are not sure, leave the box unchanged.");
    EXPECT_EQ(text(L"txt3"), L"Select the version you have installed. If you are not sure, leave the box unchanged.");
    EXPECT_EQ(attribute(L"next", "IDS"), L"1604");
    EXPECT_EQ(text(L"next"), L"Uninstall");
    for (const wchar_t* id : {L"dlg_bottom", L"next"}) EXPECT_FALSE(has(id, "hidden")) << id;
    for (const wchar_t* id : {L"choose_program_path", L"choose_data_path"}) {
      EXPECT_EQ(attribute(id, "IDS"), L"1400") << id;
      EXPECT_EQ(text(id), L"Change") << id;
      EXPECT_NE(attribute(id, "class").value_or(L"").find(L"px_button_grey"), std::wstring::npos) << id;
    }
    EXPECT_EQ(has(r.selector, "hidden"), !r.shown);
  }
}

TEST_F(ClearPage, NextStaysWhileAFolderIsEmptyOrNoEditionIsCurrent) {
  const struct {
    const wchar_t* program;
    const wchar_t* data;
    std::int32_t installed;
  } blocked[] = {
      {L"", L"D:\\Data", 1}, {L"D:\\Dorad", L"", 1}, {L"", L"", 1}, {L"D:\\Dorad", L"D:\\Data", 13},
  };
  for (const auto& r : blocked) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(r.program)) << " "
                                    << testing::PrintToString(std::wstring(r.data)) << " edition " << r.installed);
    storage.edition = r.installed;
    ASSERT_NE(show_clear(), nullptr);
    set_value(L"program_dir", r.program);
    set_value(L"data_dir", r.data);
    engine_click(L"next");
    EXPECT_EQ(marked(L"program_dir"), *r.program == 0);
    EXPECT_EQ(marked(L"data_dir"), *r.data == 0);
    EXPECT_FALSE(answer_event_set()) << "the page stays";
    EXPECT_EQ(frame_answer(), 0);
    EXPECT_EQ(storage.edition, r.installed);
    EXPECT_EQ(storage.program_folder, plx::setup_testing::k_program_folder) << "nothing is stored";
    EXPECT_EQ(storage.data_folder, plx::setup_testing::k_data_folder);
  }
}

TEST_F(ClearPage, NextStoresBothFoldersAndTheChosenEdition) {
  storage.edition = 7;
  const std::int32_t answer = show_and_wait(plx::mervik::kPageClear, [&] {
    set_value(L"program_dir", L"");
    engine_click(L"next");
    EXPECT_TRUE(marked(L"program_dir"));
    set_value(L"program_dir", L"D:\\Dorad");
    set_value(L"data_dir", L"D:\\Data");
    choose_edition(2);
    EXPECT_EQ(current_edition(), 2);
    engine_click(L"next");
  });
  EXPECT_EQ(answer, plx::mervik::kGuiNext);
  EXPECT_FALSE(marked(L"program_dir")) << "a filled field loses its mark";
  EXPECT_EQ(storage.program_folder, L"D:\\Dorad");
  EXPECT_EQ(storage.data_folder, L"D:\\Data");
  EXPECT_EQ(storage.edition, 2);
}

TEST_F(ClearPage, TypingIntoAnEmptyFieldClearsItsMarkAtTheFirstKey) {
  const std::int32_t answer = show_and_wait(plx::mervik::kPageClear, [&] {
    for (const wchar_t* id : {L"program_dir", L"data_dir"}) {
      SCOPED_TRACE(testing::PrintToString(std::wstring(id)));
      set_value(id, L"");
      engine_click(L"next");
      ASSERT_TRUE(marked(id));
      person_click(id);
      EXPECT_TRUE(plx::setup_testing::input_taken(plx::platform::detail::deliver_keys(hwnd(), "x")));
      EXPECT_TRUE(eventually([&] { return value(id) == L"x"; }));
      EXPECT_TRUE(eventually([&] { return !marked(id); }));
    }
    engine_click(L"next");
  });
  EXPECT_EQ(answer, plx::mervik::kGuiNext);
  EXPECT_EQ(storage.program_folder, L"x");
  EXPECT_EQ(storage.data_folder, L"x");
}

class ClearPagePicker : public ClearPage {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = ClearPage::profile();
    p.document["folder_picker"].append("D:\\Picked");
    p.document["folder_picker"].append(Json::Value::null);
    return p;
  }
};

TEST_F(ClearPagePicker, APickedFolderFillsItsFieldAndACancelledPickerChangesNothing) {
  const std::int32_t answer = show_and_wait(plx::mervik::kPageClear, [&] {
    set_value(L"program_dir", L"");
    set_value(L"data_dir", L"");
    engine_click(L"next");
    ASSERT_TRUE(marked(L"program_dir"));
    ASSERT_TRUE(marked(L"data_dir"));
    engine_click(L"choose_program_path");
    EXPECT_EQ(value(L"program_dir"), L"D:\\Picked");
    EXPECT_FALSE(marked(L"program_dir"));
    engine_click(L"choose_data_path");  // cancelled
    EXPECT_EQ(value(L"data_dir"), L"");
    EXPECT_TRUE(marked(L"data_dir"));
    EXPECT_EQ(value(L"program_dir"), L"D:\\Picked") << "the other field is not the cancelled picker's";
    set_value(L"data_dir", L"D:\\Data");
    engine_click(L"next");
  });
  EXPECT_EQ(answer, plx::mervik::kGuiNext);
  EXPECT_EQ(storage.program_folder, L"D:\\Picked");
}

}  // namespace
