// Fuzz target: every child element of the document created through the engine's condition factory, loaded,
// saved, loaded and saved again; nothing is evaluated (the remote file test would reach the network). A
// saved form read back must save the same again.
#include <cstdint>
#include <memory>

#include "engine/state/conditions/conditions_factory_ex.h"
#include "script/conditions/condition.h"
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
    return made;
  }();
  plx::repository::fuzzing::RoundTripChildren(data, size, *context,
                             [](const std::wstring& name) { return context->mConditionsFactory->Create(name); });
  return 0;
}
