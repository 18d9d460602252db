/*
 * Runs the process-exit actions by hand and checks what happens to the binary serialization
 * module, to type registrations tied to it, and to data that outlives it. Longevity orders the
 * steps: running down to a given value also ends what is registered at that value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/lifetime/exit_actions.h"
#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/module_type_registrations.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::serialization;
using plx::lifetime::create_at_exit_action_node;
using plx::lifetime::impl::at_exit_actions;
using plx::log::testing::calls;

class ModuleExit : public plx::testing::scaled_machine_test {
 protected:
  void SetUp() override {
    // The base set-up comes first, so that clearing afterwards leaves only log calls made by the
    // test body.
    scaled_machine_test::SetUp();
    calls().clear();
  }
  std::vector<std::string> ended;
};

TEST_F(ModuleExit, ModuleTypeRegistrationsAreUndoneJustBeforeTheSerializationModules) {
  const unsigned module_longevity = BinSerialization()->Longevity();
  // A marker at the module's own longevity, showing where its turn comes relative to the
  // registrations.
  at_exit_actions::register_action(
      create_at_exit_action_node(module_longevity, [this] { ended.push_back("serialization module"); }));
  auto& list = ModuleTypeRegistrations();
  EXPECT_EQ(&ModuleTypeRegistrations(), &list);
  list.add(plx::tasklib::make_reg_cookie([this] {
    // Asks for the instance while the registration is being undone, which proves that the undo can
    // still reach the module.
    ended.push_back(BinSerializationModuleInterface().Instance() ? "json type, module alive" : "json type");
  }));
  list.add(plx::tasklib::make_reg_cookie([this] { ended.push_back("bin type"); }));
  at_exit_actions::run_actions_down_to(0);
  // Registrations are undone in reverse order of adding: "bin type" was added last and goes first.
  EXPECT_EQ(ended, (std::vector<std::string>{"bin type", "json type, module alive", "serialization module"}));
}

TEST_F(ModuleExit, ExitWaitsBoundedlyForBuiltInDataAndReportsWhatWasLeft) {
  std::shared_ptr<IDataHolder> left = BinSerialization()->CreateData("int32");
  ASSERT_TRUE(left);
  DataAs<IntegerData<int>>(*left)->SetValue(42);
  // Returns even though `left` still holds its data.
  at_exit_actions::run_actions_down_to(BinSerialization()->Longevity());

  std::vector<std::string> errors;
  for (const auto& call : calls()) {
    if (call.level == plx::log::level::error) errors.push_back(call.text);
  }
  // Comparing the whole list also proves that no other error was logged.
  EXPECT_EQ(errors, std::vector<std::string>{
                        "1 data object(s) of type \"int32\" still alive when the type was unregistered"});
  // The data made before the exit is still whole.
  EXPECT_EQ(DataAs<IntegerData<int>>(*left)->Value(), 42);
  try {
    BinSerialization();
    FAIL() << "the module is gone";
  } catch (const plx::exceptions::error& e) {
    EXPECT_STREQ(e.what(), "Binary Serialization Module already unloaded.");
  }
  // Destroys the data with its type already unregistered and the module gone, still inside the
  // test.
  left.reset();
}

}  // namespace
