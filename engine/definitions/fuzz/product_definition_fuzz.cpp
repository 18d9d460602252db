// Fuzz target: a product definition read into the definitions of a part, then the post-update file of the
// actions it defers written and read back. Every input ends in a result code: 0, 87 or 0xA10C.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/definitions/complete_update.h"
#include "engine/definitions/product_definition.h"
#include "engine/state/mervik_state.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "script/actions/actions_factory.h"
#include "script/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plx::repository::fuzzing::AttachFuzzMachine();
  CreateDirectoryW(L"C:\\Setup", nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plx::mervik;
  MervikState state;
  state.mSymbols.SetSymbol(L"%SETUPPATH%", L"C:\\Setup", plx::repository::kSymbolPath);
  ProductDefinition definition;
  const int result = definition.Load(L"program", std::vector<std::uint8_t>(data, data + size), state);
  if (result != 0 && result != 87 && result != 0xA10C) std::abort();
  // Defer every part action, as a run whose actions all failed would, and read the file back.
  for (const auto& [part, lists] : definition.partActions) {
    for (const auto& [op, list] : lists) {
      for (const auto& action : list) {
        try {
          plx::repository::Generic(*action).AddToPostUpdateList(state);
        } catch (const plx::exceptions::detail::base&) {
        }
      }
    }
  }
  if (state.mPostUpdateList.empty()) return 0;
  SavePostUpdateList(state, definition);
  try {
    ReadCompleteUpdate(state);
  } catch (const plx::exceptions::detail::base&) {
  }
  return 0;
}
