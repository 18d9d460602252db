// A repair whose definition of a repaired part is not loaded: the setup repair falls back to the new setup's
// binaries (its actions run after the package update), the program repair ends with the missing definition,
// and both report their start and end and write the outcome for the result page.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/log/tests/recording_logger.h"
#include "engine/operations/tests/operations_fixture.h"
#include "engine/process/tests/logged_lines.h"
#include "offers/local_storage.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik::testing {
namespace {

constexpr std::uint32_t kDefinitionMissing = 0xA10C;
const char kFallback[] = "AE_INVALID_PRODUCT_INFO reached, falling into the fallback";

class RepairWithoutDefinition : public OperationsTest {
 protected:
  void SetUp() override {
    OperationsTest::SetUp();
    log::testing::calls().clear();
    // Definitions that know no part at all.
    process().SetGroupDefinitions(std::make_unique<GroupDefinitions>());
    state().native_platform = 2;
  }
  MervikProcess& process() const { return const_cast<RepairWithoutDefinition*>(this)->OperationsTest::process(); }
};

// Nothing of the setup part is loaded here, so the new setup's first binary cannot be extracted: the
// fallback fails with that extraction's error rather than reporting a repair it did not make.
TEST_F(RepairWithoutDefinition, TheSetupRepairFallsBackToTheNewSetupsBinariesWhoseExtractionCounts) {
  Start(1, 4);
  EXPECT_EQ(process().SgwRepair(&storage(), nullptr), 4);
  EXPECT_EQ(process().error_code(), 2u) << "the extraction's ERROR_FILE_NOT_FOUND";
  EXPECT_EQ(Logged("Setup Repair has started."), 1u);
  EXPECT_EQ(Logged(kFallback), 1u);
  EXPECT_EQ(Logged("PerformUpdate: install actions (8) are executing."), 1u) << "the seven files and the commit";
  EXPECT_EQ(Logged("AcsExtractFile: Group 'dolbrack_x64_qis' does not have any part."), 1u);
  EXPECT_EQ(LoggedContaining("AcsExtractFile: Group 'mervik_x64_qis'"), 0u) << "the first failure ends the actions";
  EXPECT_EQ(LoggedContaining("Commit: "), 0u);
  EXPECT_EQ(JsonEvents(2), (std::vector<std::string>{"70.10", "70.11"}));
  EXPECT_TRUE(storage().result_failed);
}

TEST_F(RepairWithoutDefinition, TheProgramRepairEndsWithTheMissingDefinition) {
  Start(1, 5);
  EXPECT_EQ(process().SgwRepair(&storage(), nullptr), 4);
  EXPECT_EQ(process().error_code(), kDefinitionMissing);
  EXPECT_EQ(Logged(kFallback), 0u);
  EXPECT_EQ(Logged("Program Repair has started."), 1u);
  EXPECT_EQ(JsonEvents(2), (std::vector<std::string>{"70.20", "70.21"}));
  EXPECT_TRUE(storage().result_failed);
  EXPECT_EQ(storage().result_kind, 1);
}

}  // namespace
}  // namespace plx::mervik::testing
