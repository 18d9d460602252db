// Fuzz target: every child element of the document created through the engine's action factory, loaded,
// saved, loaded and saved again; nothing runs. A saved form read back must save the same again.
#include <cstdint>
#include <memory>

#include "engine/state/actions/actions_factory_ex.h"
#include "engine/state/conditions/conditions_factory_ex.h"
#include "script/actions/action.h"
#include "script/fuzz/fuzz_machine.h"
#include "script/fuzz/kind_round_trip.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plx::repository::fuzzing::AttachFuzzMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using plx::repository::ActionContext;
  static ActionContext* context = [] {
    auto* made = new ActionContext;
    made->mConditionsFactory = std::make_shared<plx::mervik::ConditionsFactoryEx>();
    made->mActionsFactory = std::make_shared<plx::mervik::ActionsFactoryEx>();
    return made;
  }();
  plx::repository::fuzzing::RoundTripChildren(data, size, *context,
                             [](const std::wstring& name) { return context->mActionsFactory->Create(name); });
  return 0;
}
