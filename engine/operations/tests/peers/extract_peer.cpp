// A run that stages the files of the extraction tests' release (see release_loading.h) and then waits to be
// killed: it sets the event "plx_extract_staged" once the three files of the group "Main" are staged, before
// any commit. Exit code 1 when a file could not be staged.
#include <string>

#include "engine/operations/tests/release_loading.h"
#include "engine/process/mervik_process.h"
#include "platform/windows.h"
#include "script/tests/local_settings.h"

int wmain(int, wchar_t**) {
  plx::settings::Config config;
  plx::repository::testing::UseLocalSettings(config, L"C:\\Data", L"C:\\Defs");
  plx::mervik::MervikProcess process;
  const std::wstring program = L"C:\\Program Files\\Dorad Software\\Dorad";
  process.state().InitPathSymbols(program, program + L"\\setup", L"");
  if (process.Init() != 0 || plx::mervik::testing::LoadRelease(process, 700) != 0) return 1;
  for (const wchar_t* source : {L"%ROPATH%\\bin\\tool.exe", L"%ROPATH%\\readme.txt", L"%ROPATH%\\data\\data.bin"}) {
    if (process.AcsExtractFile(L"Main", source, source) != 0) return 1;
  }
  const HANDLE staged = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"plx_extract_staged");
  if (!staged || !SetEvent(staged)) return 1;
  const HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  WaitForSingleObject(never, INFINITE);
  return 0;
}
