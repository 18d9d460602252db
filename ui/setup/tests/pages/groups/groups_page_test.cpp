// The components page's attach, texts, install types and next over the engine double: what the run's kind,
// edition and installed product change on the page, the install types that restore their snapshots without
// touching language packs, the start timer's focus, and next storing the folder before it answers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "products/identity/edition_names.h"
#include "ui/setup/tests/pages/groups/groups_page_fixture.h"

namespace {

using plx::setup_testing::leaf;
using plx::setup_testing::selection_call;

class GroupsPage : public plx::setup_testing::groups_page_test {
 protected:
  void SetUp() override {
    groups_page_test::SetUp();
    define({leaf(L"qis_a", L"A"), leaf(L"qis_b", L"B"), leaf(L"qis_c", L"C"), leaf(L"qis_dll_1031", L"German")});
    auto& recommended = storage.initial_selected_groups.try_emplace(L"program", false).first->second;
    recommended.Set(L"qis_a", 1);
    recommended.Set(L"qis_b", 0);
    recommended.Set(L"qis_dll_1031", 0);
  }
};

TEST_F(GroupsPage, TheRunsKindEditionAndInstalledProductShapeTheAttach) {
  const struct {
    const char* name;
    std::int32_t install_type;
    std::uint32_t installed;
    std::int32_t edition;
    bool skip_question;
    const wchar_t* next;
    bool folder_enabled;
    bool selector_enabled;
  } rows[] = {
      {"install", 1, 0xFFFFFFFF, 1, false, L"INSTALL", true, true},
      {"change of an installed product", 3, 0x01000000, 1, false, L"CHANGE", false, true},
      {"edition 14", 1, 0xFFFFFFFF, 14, false, L"INSTALL", true, false},
      {"no type question", 1, 0xFFFFFFFF, 1, true, L"INSTALL", true, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    storage.install_type = r.install_type;
    storage.installed_version = r.installed;
    storage.edition = r.edition;
    storage.skip_quit_question_on_groups = r.skip_question;
    engine.take();
    ASSERT_NE(show_groups(), nullptr);
    EXPECT_EQ(text(L"next"), r.next);
    EXPECT_EQ(value(L"dest_path"), L"C:\\Program Files\\Dorad Product");
    for (const wchar_t* id : {L"txt_path_pre", L"dest_path", L"choose_path"})
      EXPECT_EQ(has(id, "disabled"), !r.folder_enabled) << id;
    EXPECT_EQ(has(L"block_select_path_placeholder", "hidden"), r.install_type != 3);
    for (const wchar_t* id : {L"combo_type", L"block_select_components"})
      EXPECT_EQ(has(id, "disabled"), !r.selector_enabled) << id;
    EXPECT_EQ(has(L"sel_type_div", "hidden"), r.skip_question);
    if (r.install_type == 1) {
      EXPECT_EQ(attribute(L"dlg_header_title", "IDS"), L"1300");
    } else {
      EXPECT_EQ(value(L"dlg_header_title"), plx::branding::GetProductDisplayName(r.edition, true, 1033));
    }
    EXPECT_EQ(attribute(L"choose_path", "IDS"), L"1400");
    EXPECT_NE(attribute(L"choose_path", "class").value_or(L"").find(L"px_button_grey"), std::wstring::npos);
    EXPECT_TRUE(has(L"back_xal", "hidden"));
    // The stored type is applied at the attach whether or not the selector can change it.
    const std::vector<selection_call> calls = engine.take();
    ASSERT_FALSE(calls.empty());
    EXPECT_TRUE(calls.back().evaluate) << "the recommended type's evaluation";
    EXPECT_EQ(value(L"combo_type"), L"recommended");
  }
}

TEST_F(GroupsPage, TheStartTimerFocusesTheQuestionOnceInMachineTime) {
  for (const bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "no type question" : "type question");
    storage.skip_quit_question_on_groups = skip;
    ASSERT_NE(show_groups(), nullptr);
    const wchar_t* target = skip ? L"dlg_header_title" : L"txt_components_pre";
    auto focused = [&] {
      UINT state = 0;
      gui([&] { HTMLayoutGetElementState(window()->GetElementById(target), &state); });
      return (state & STATE_FOCUS) != 0;
    };
    EXPECT_TRUE(eventually(focused));
  }
}

TEST_F(GroupsPage, TheInstallTypesRestoreTheirSnapshotsAndNeverTouchLanguagePacks) {
  auto& selected = storage.selected_groups.try_emplace(L"program", false).first->second;
  for (const auto& [code, on] : {std::pair{L"qis_a", 1}, {L"qis_b", 0}, {L"qis_c", 1}, {L"qis_dll_1031", 1}})
    selected.Set(code, on);
  storage.minimal_components = {L"qis_c", L"qis_b", L"qis_unknown"};
  storage.enabled_groups.try_emplace(L"program", true);

  PxBehav_Groups* page = show_groups();
  ASSERT_NE(page, nullptr);
  // The attach applies "recommended": every changeable code cleared, the snapshot applied, one evaluation.
  EXPECT_EQ(engine.take(), (std::vector<selection_call>{{L"program", L"qis_a", false, false},
                                                        {L"program", L"qis_b", false, false},
                                                        {L"program", L"qis_c", false, false},
                                                        {L"program", L"qis_a", true, false},
                                                        {L"program", L"qis_b", false, false},
                                                        {L"program", L"qis_b", false, true}}));
  auto boxes = [&] {
    return std::vector<bool>{checked(L"gen_leaf_qis_a"), checked(L"gen_leaf_qis_b"), checked(L"gen_leaf_qis_c"),
                             checked(L"gen_leaf_qis_dll_1031")};
  };
  EXPECT_EQ(boxes(), (std::vector<bool>{true, false, false, true}));

  choose_type(L"minimal");
  const std::vector<selection_call> minimal = engine.take();
  ASSERT_EQ(minimal.size(), 5u);
  EXPECT_EQ(minimal[3], (selection_call{L"program", L"qis_c", true, false}));
  EXPECT_EQ(minimal[4], (selection_call{L"program", L"qis_b", true, false}))
      << "only the list's last entry evaluates, and an unknown code is no product's";
  EXPECT_EQ(boxes(), (std::vector<bool>{false, true, true, true}));

  engine_click(L"gen_leaf_qis_a");  // on: the type becomes custom
  EXPECT_EQ(engine.take(), (std::vector<selection_call>{{L"program", L"qis_a", true, true}}));
  EXPECT_EQ(value(L"combo_type"), L"custom");
  choose_type(L"recommended");
  EXPECT_EQ(boxes(), (std::vector<bool>{true, false, false, true}));
  choose_type(L"custom");
  EXPECT_EQ(boxes(), (std::vector<bool>{true, true, true, true})) << "the choice after the last click";
  std::wstring type;
  gui([&] { type = page->InstallType(); });
  EXPECT_EQ(type, L"custom");

  engine.take();
  choose_type(L"minimal");
  choose_type(L"recommended");
  choose_type(L"custom");
  for (const selection_call& call : engine.take()) EXPECT_EQ(call.group.find(L"qis_dll"), std::wstring::npos);
  EXPECT_TRUE(flag(&LocalStorage::selected_groups, L"qis_dll_1031")) << "the language pack kept its state";
}

TEST_F(GroupsPage, AGroupCheckBoxGivesItsStateToTheLeavesOfItsSubtreeEvaluatingOnceAtTheLast) {
  ASSERT_NE(show_groups(), nullptr);
  gui([&] {
    const std::string html =
        "<widget type=\"checkbox\" id=\"gen_node_1\"></widget><div id=\"gen_subtree_1\">"
        "<widget type=\"checkbox\" class=\"comp_sel\" part=\"program\" id=\"gen_leaf_sub_1\"></widget>"
        "<widget type=\"checkbox\" class=\"comp_sel\" part=\"program\" id=\"gen_leaf_sub_2\"></widget></div>";
    HTMLayoutSetElementHtml(window()->GetElementById(L"tree_column_2"), reinterpret_cast<const BYTE*>(html.data()),
                            static_cast<DWORD>(html.size()), HL_REPLACE_CONTENT);
  });
  engine.take();
  engine_click(L"gen_node_1");
  EXPECT_EQ(engine.take(),
            (std::vector<selection_call>{{L"program", L"sub_1", true, false}, {L"program", L"sub_2", true, true}}));
  EXPECT_TRUE(checked(L"gen_leaf_sub_1"));
  EXPECT_TRUE(checked(L"gen_leaf_sub_2"));
  EXPECT_EQ(value(L"combo_type"), L"custom");
}

TEST_F(GroupsPage, NextStoresTheFolderAndAnswersNext) {
  const std::int32_t answer = show_and_wait(plx::mervik::kPageGroups, [&] {
    set_value(L"dest_path", L"C:\\Program Files\\Elsewhere");
    EXPECT_EQ(value(L"dest_path"), L"C:\\Program Files\\Elsewhere");
    engine_click(L"next");
  });
  EXPECT_EQ(answer, plx::mervik::kGuiNext);
  EXPECT_EQ(storage.program_folder, L"C:\\Program Files\\Elsewhere");
  EXPECT_FALSE(has(L"dest_path", "invalid_value"));
}

}  // namespace
