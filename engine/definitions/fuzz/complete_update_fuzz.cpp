// Fuzz target: a "CompleteUpdate.xml" read as the complete-update operation reads it, after the engine
// merged a deferred action into it. Malformed files end in the documented errors, never in a crash.
#include <cstdint>
#include <cstdlib>

#include "engine/definitions/complete_update.h"
#include "engine/state/mervik_state.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "script/actions/actions_factory.h"
#include "script/fuzz/fuzz_machine.h"

namespace {

void WriteFile(const std::uint8_t* data, std::size_t size) {
  const HANDLE file = CreateFileW(L"C:\\Setup\\CompleteUpdate.xml", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) std::abort();
  DWORD written = 0;
  ::WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plx::repository::fuzzing::AttachFuzzMachine();
  CreateDirectoryW(L"C:\\Setup", nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plx::mervik;
  MervikState state;
  state.mSymbols.SetSymbol(L"%SETUPPATH%", L"C:\\Setup", plx::repository::kSymbolPath);
  const ProductDefinition definition;
  WriteFile(data, size);
  auto commit = plx::repository::CreateAction(state, L"commit-extracted-files");
  plx::repository::Generic(*commit).mPart = L"setup";
  state.mPostUpdateList.push_back(commit);
  SavePostUpdateList(state, definition);
  state.mPostUpdateList.clear();
  const ActionList read = ReadCompleteUpdate(state);
  if (read.empty()) std::abort();
  WriteFile(data, size);
  try {
    ReadCompleteUpdate(state);
  } catch (const plx::exceptions::detail::base&) {
  }
  return 0;
}
