// The pre-installation over a product definition of the three evaluated parts: the group evaluation, then
// the custom installation's offer results and group states, the renamed group included, copied as the
// preset selection of the parts they name.
#include <gtest/gtest.h>

#include "engine/process/tests/group_fixture.h"
#include "offers/product_manager.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

class PreInstallation : public testing::GroupRun {
 protected:
  void SetUp() override {
    GroupRun::SetUp();
    for (const wchar_t* part : {L"setup", L"program", L"vps"}) {
      Define(part, {{"qis_" + platform::to_utf8(part), ""}, {"qis_shl_bhv", ""}, {"qis_shl_idp", ""}});
    }
  }
  int PreInstall() { return process().SgwPreInstall(&storage(), nullptr); }
};

TEST_F(PreInstallation, OfferDefaultsSetTheNamedOfferOverAnyAndMinusOneLeavesItAlone) {
  storage().offer_manager = std::make_shared<offering::ProductManager>();
  for (const std::int32_t id : {1, 3, 4}) ASSERT_TRUE(storage().offer_manager->CreateProduct(id));
  std::vector<std::wstring> names;
  for (const auto& [id, product] : storage().offer_manager->products()) names.push_back(product->GetName());
  ASSERT_EQ(names.size(), 3u);
  auto& defaults = state().custom_settings.offer_defaults;
  defaults = {{L"<any>", 0}, {names[0], 1}, {names[2], -1}};
  storage().offer_manager->products().rbegin()->second->state = 7;

  EXPECT_EQ(PreInstall(), 3);

  std::vector<std::int32_t> results;
  for (const auto& [id, product] : storage().offer_manager->products()) results.push_back(product->state);
  EXPECT_EQ(results, (std::vector<std::int32_t>{1, 0, 7}));
  EXPECT_EQ(testing::LoggedContaining("SgwPreInstall: setting offer result for"), 2u);
}

TEST_F(PreInstallation, GroupStatesGoToTheGuiSelectionAndItsPresetCopyTheRenamedGroupUnderItsNewName) {
  state().custom_settings.group_selections = {{L"program", {{L"qis_shl_idp", false}, {L"qis_program", true}}}};
  PartMap(storage().preset_selected_groups, L"vps").Set(L"kept", 1);

  EXPECT_EQ(PreInstall(), 3);

  const ObjectMap& program = PartMap(storage().selected_groups, L"program");
  EXPECT_EQ(program.entries().at(L"qis_shl_bhv"), 0);
  EXPECT_EQ(program.entries().at(L"qis_program"), 1);
  EXPECT_TRUE(program.IsSelected(L"qis_shl_idp")) << "the old name keeps what the evaluation gave it";
  EXPECT_EQ(PartMap(storage().preset_selected_groups, L"program").entries(), program.entries());
  EXPECT_EQ(PartMap(storage().preset_selected_groups, L"program").all_selected(), program.all_selected());
  EXPECT_EQ(PartMap(storage().preset_selected_groups, L"vps").entries().count(L"kept"), 1u) << "a part not named";
  EXPECT_EQ(Logged("SgwPreInstall: setting group 'qis_shl_bhv' to 0"), 1u);
  EXPECT_EQ(Logged("SgwPreInstall: setting group 'qis_program' to 1"), 1u);
}

TEST_F(PreInstallation, WithoutACustomInstallationOnlyTheReportsAndTheGroupEvaluationHappen) {
  storage().offer_manager = std::make_shared<offering::ProductManager>();
  ASSERT_TRUE(storage().offer_manager->CreateProduct(1));
  storage().offer_manager->products().begin()->second->state = 7;

  EXPECT_EQ(PreInstall(), 3);

  EXPECT_EQ(Logged("Set event sending '70.2'."), 1u);
  // The event report is posted: without a servers.def it goes nowhere.
  EXPECT_EQ(Logged("Statistics event 'install_intro' not sent with error 0x0000000D (Unable to load servers.def file!)!"),
            1u);
  EXPECT_EQ(storage().offer_manager->products().begin()->second->state, 7);
  for (const wchar_t* part : {L"setup", L"program", L"vps"}) {
    SCOPED_TRACE(platform::to_utf8(part));
    // The evaluation's selection, copied for the GUI, and no preset.
    EXPECT_TRUE(PartMap(storage().selected_groups, part).IsSelected(L"qis_" + std::wstring(part)));
    EXPECT_EQ(storage().preset_selected_groups.count(part), 0u);
  }
  EXPECT_EQ(testing::LoggedContaining("SgwPreInstall: setting"), 0u);
}

TEST_F(PreInstallation, AFailedGroupEvaluationSkipsThePresets) {
  process().SetGroupDefinitions(nullptr);
  state().custom_settings.group_selections = {{L"program", {{L"qis_program", false}}}};
  EXPECT_EQ(PreInstall(), 4);
  EXPECT_EQ(testing::LoggedContaining("SgwPreInstall: setting"), 0u);
  EXPECT_EQ(storage().preset_selected_groups.count(L"program"), 0u);
}

}  // namespace
}  // namespace plx::mervik
