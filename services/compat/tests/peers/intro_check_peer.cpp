// One run of the compatibility checker's Intro checks in a process of its own, for the tests of what the
// process itself decides (its command line, a kill at a change of the machine):
//   intro_check_peer [<edition being installed>] [options the checks read, such as /ssch]
// It ends with the run's maximum severity, or earlier as DORAD_CRASH_AT kills it.
#include <string>

#include "offers/local_storage.h"
#include "platform/windows.h"
#include "services/compat/comp_checker_impl.h"

int wmain(int argc, wchar_t** argv) {
  LocalStorage storage;
  if (argc > 1) storage.edition = std::stoi(argv[1]);
  CompCheckerImpl checker(&storage, false);
  if (checker.Start(CompChecker::kIntro) != 0) return 100;
  checker.WaitUntilEnded();
  return checker.GetMaxSeverity();
}
