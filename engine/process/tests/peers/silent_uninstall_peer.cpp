// Test peer: the silent uninstallation's authorisation in a process of its own, so that its parent is a
// program the test started (dispatch_test.cpp). Dispatches start mode 1 with operation 6 over wizard
// operations that succeed, and exits with the result: 0 allowed, 5 refused.
#include "engine/process/mervik_process.h"
#include "platform/windows.h"

namespace {

class Uninstalling : public plx::mervik::MervikProcess {
 public:
  int SgwPreUninstall(LocalStorage*, plx::mervik::GuiWizard*) override { return 3; }
  int SgwUninstall(LocalStorage*, plx::mervik::GuiWizard*) override { return 3; }
};

}  // namespace

int wmain(int, wchar_t**) {
  Uninstalling process;
  process.state().InitPathSymbols(L"C:\\P", L"C:\\P\\setup", L"");
  process.state().start_mode = 1;
  process.state().operation = 6;
  return static_cast<int>(process.DispatchOperation());
}
