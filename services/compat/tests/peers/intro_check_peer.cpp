// One run of the compatibility checker's Intro checks in a process of its own, for the kill-point tests: it
// ends 0 after the run, or earlier as DORAD_CRASH_AT kills it.
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "services/compat/comp_checker_impl.h"

int wmain(int, wchar_t**) {
  LocalStorage storage;
  CompCheckerImpl checker(&storage, false);
  if (checker.Start(CompChecker::kIntro) != 0) return 1;
  checker.WaitUntilEnded();
  return 0;
}
