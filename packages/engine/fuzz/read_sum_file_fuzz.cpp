// Fuzz target: the ".sum" file of a permanent patch with arbitrary contents, checked for a file of the
// installed program; only the two conversion errors of a malformed "Build" may leave the check.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "engine/state/mervik_state.h"
#include "packages/engine/pkg_engine.h"
#include "platform/windows.h"
#include "script/fuzz/fuzz_machine.h"

namespace {

void WriteAll(const wchar_t* path, const void* data, std::size_t size) {
  const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) std::abort();
  DWORD written = 0;
  WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
}

plx::mervik::PkgEngine& Engine() {
  static plx::mervik::MervikState state;
  static plx::mervik::PkgEngine engine(state, nullptr, nullptr);
  static const bool ready = [] {
    engine.SetEngineState(plx::mervik::PkgEngine::ModeUpdate, plx::mervik::PkgEngine::ModeLatest, L"acme");
    engine.FindOrCreatePart(L"program")->loaded_installed_version = 0x0A030123;
    engine.FindOrCreatePart(L"vps")->loaded_installed_version = 0x1700;
    WriteAll(L"C:\\patched.dll", "patched", 7);
    return true;
  }();
  (void)ready;
  return engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool attached = (plx::repository::fuzzing::AttachFuzzMachine(), true);
  (void)attached;
  plx::mervik::PkgEngine& engine = Engine();
  WriteAll(L"C:\\patched.dll.sum", data, size);
  try {
    engine.ReadSumFile(L"C:\\patched.dll");
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }
  return 0;
}
