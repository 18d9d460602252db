// Fuzz target: a submit file of arbitrary bytes (META included) read as the submission reads it. The reader
// ends with a header or with parsed = false, never in a crash; a parsed header's data offset lies inside
// the file.
#include <cstdint>
#include <cstdlib>

#include "platform/windows.h"
#include "script/fuzz/fuzz_machine.h"
#include "services/submission/submit_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plx::repository::fuzzing::AttachFuzzMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const HANDLE file = CreateFileW(L"C:\\s.sub", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) std::abort();
  DWORD written = 0;
  WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
  const plx::services::submission::SubmitFileHeader header = plx::services::submission::ParseSubmitFile(L"C:\\s.sub");
  if (header.parsed && header.dataOffset > size) std::abort();
  return 0;
}
