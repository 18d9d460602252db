// The components page over the real engine and the end-to-end release's program description: a click is
// evaluated by the engine, and its selection, the store's selected, enabled and indented maps and the check
// boxes redrawn from them agree; the install types go through the same evaluation; next's folder becomes the
// engine's program folder once the options are stored.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files/directories/directories.h"
#include "base/log/tests/recording_logger.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"
#include "engine/process/tests/logged_lines.h"
#include "ui/setup/tests/pages/groups/groups_page_fixture.h"
#include "ui/setup/tests/support/release_description.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::mervik::GroupFlag;

constexpr const wchar_t* kPart = L"program";
const std::wstring kOptA = L"qis_opt_a";
const std::wstring kOptB = L"qis_opt_b";

using plx::setup_testing::ReleaseProgramDescription;

class GroupsEngine : public plx::setup_testing::groups_page_test {
 protected:
  // The engine is made once the machine is there and before the GUI starts over its store.
  void install_engine() override {
    groups_page_test::install_engine();
    plx::log::testing::process_logger()->threshold = plx::log::level::debug;
    plx::files::create_directories(L"C:\\P\\setup");
    process_ = std::make_unique<plx::mervik::MervikProcess>();
    state().InitPathSymbols(L"C:\\P", L"C:\\P\\setup", L"");
    ASSERT_EQ(process_->Init(), 0u);
    process_->SetGroupDefinitions(std::make_unique<plx::mervik::GroupDefinitions>());
    const std::string xml = ReleaseProgramDescription();
    ASSERT_FALSE(xml.empty());
    ASSERT_EQ(process_->group_definitions()->Load(kPart, std::vector<std::uint8_t>(xml.begin(), xml.end()), state()), 0);
    state().edition = 1;
    ASSERT_EQ(process_->InitGroups(kPart, false), 0u);
    LocalStorage& s = *process_->local_storage();
    s.notify = process_.get();
    s.selection_trees =
        std::make_shared<const LocalStorage::SelectionTrees>(process_->group_definitions()->selectionTrees);
  }
  LocalStorage* gui_storage() override { return process_ ? process_->local_storage() : &storage; }
  void TearDown() override {
    stop_gui();
    if (process_) process_->Shutdown();
    process_.reset();
    groups_page_test::TearDown();
  }

  plx::mervik::MervikState& state() { return process_->state(); }
  bool engine_selected(const std::wstring& code) {
    bool on = false;
    gui([&] { on = GroupFlag(state().selected_groups, kPart, code); });
    return on;
  }
  // The engine's selection, the store's map and the check box agree on `code`; answers the state.
  bool agreed(const std::wstring& code) {
    const bool on = engine_selected(code);
    EXPECT_EQ(flag(&LocalStorage::selected_groups, code), on) << "the store's selected map";
    EXPECT_EQ(checked(L"gen_leaf_" + code), on) << "the check box";
    EXPECT_EQ(has((L"gen_leaf_" + code).c_str(), "disabled"), !flag(&LocalStorage::enabled_groups, code))
        << "the check box's enabled state";
    return on;
  }

  std::unique_ptr<plx::mervik::MervikProcess> process_;
};

TEST_F(GroupsEngine, AClickIsEvaluatedAndTheEngineTheMapsAndTheCheckBoxesAgree) {
  ASSERT_NE(show_groups(), nullptr);
  EXPECT_EQ(leaves_in(L"block_select_components_simple"),
            (std::vector<std::wstring>{L"gen_leaf_qis_opt_a", L"gen_leaf_qis_opt_b"}))
      << "the core and service groups are not in the tree";
  EXPECT_EQ(text(L"gen_leaf_qis_opt_a"), L"Option A");
  EXPECT_TRUE(agreed(kOptA)) << "the engine's default selection";
  EXPECT_FALSE(agreed(kOptB));

  plx::log::testing::calls().clear();
  engine_click(L"gen_leaf_qis_opt_a");
  EXPECT_FALSE(agreed(kOptA));
  EXPECT_EQ(plx::mervik::testing::Logged("SgnRefreshObjectMap: evaluating 'program' groups dependencies"), 1u);
  // The store's enabled and indented maps are the engine's evaluation of the part.
  gui([&] {
    const LocalStorage& s = store();
    const std::pair<const LocalStorage::GroupMaps*, const plx::mervik::GroupMapsByPart*> pairs[] = {
        {&s.enabled_groups, &state().enabled_groups}, {&s.indented_groups, &state().indented_groups}};
    for (const auto& [gui_maps, engine_maps] : pairs) {
      ASSERT_TRUE(gui_maps->count(kPart));
      ASSERT_TRUE(engine_maps->count(kPart));
      EXPECT_EQ(gui_maps->at(kPart).entries(), engine_maps->at(kPart).entries());
    }
  });

  // Another leaf's click is evaluated for the part as a whole: option A keeps the state its click gave it.
  engine_click(L"gen_leaf_qis_opt_b");
  EXPECT_TRUE(agreed(kOptB));
  EXPECT_FALSE(agreed(kOptA));

  engine_click(L"gen_leaf_qis_opt_a");
  EXPECT_TRUE(agreed(kOptA));
  EXPECT_EQ(value(L"combo_type"), L"custom");
}

TEST_F(GroupsEngine, TheInstallTypesAreEvaluatedAndRestoreTheirSelections) {
  store().minimal_components = {kOptB};
  ASSERT_NE(show_groups(), nullptr);
  EXPECT_TRUE(agreed(kOptA)) << "recommended at the attach";
  const struct {
    const wchar_t* type;  // null: a click on option A
    bool opt_a;
  } steps[] = {{L"minimal", false}, {L"recommended", true}, {L"custom", true}, {nullptr, false},
               {L"recommended", true}, {L"custom", false}, {L"minimal", false}, {L"custom", false}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.type ? testing::PrintToString(std::wstring(step.type)) : "click");
    if (step.type) choose_type(step.type);
    else engine_click(L"gen_leaf_qis_opt_a");
    EXPECT_EQ(agreed(kOptA), step.opt_a);
  }
}

TEST_F(GroupsEngine, APersonsClickOnACheckBoxIsEvaluatedBeforeNextAnswers) {
  bool unchecked = false;
  plx::platform::picture before;
  plx::platform::picture after;
  const std::int32_t answer = show_and_wait(plx::mervik::kPageGroups, [&] {
    before = keep_picture("components-checked");
    person_click(L"gen_leaf_qis_opt_a");
    unchecked = eventually([&] { return !engine_selected(kOptA) && !checked(L"gen_leaf_qis_opt_a"); });
    after = keep_picture("components-unchecked");
    person_click(L"next");
  });
  EXPECT_TRUE(unchecked) << "the click on the box's label reaches the box";
  EXPECT_EQ(before.width, after.width);
  EXPECT_NE(before.pixels, after.pixels) << "a checked box looks different from an unchecked one";
  EXPECT_EQ(answer, plx::mervik::kGuiNext);
  EXPECT_FALSE(engine_selected(kOptA));
}

TEST_F(GroupsEngine, NextsFolderBecomesTheEnginesProgramFolder) {
  const std::wstring folder = L"C:\\Program Files\\Dorad Test";
  const std::int32_t answer = show_and_wait(plx::mervik::kPageGroups, [&] {
    set_value(L"dest_path", folder);
    engine_click(L"next");
  });
  EXPECT_EQ(answer, plx::mervik::kGuiNext);
  EXPECT_EQ(store().program_folder, folder);
  EXPECT_EQ(state().mSymbols.ExpandPath(L"%ROPATH%"), folder);
}

}  // namespace
