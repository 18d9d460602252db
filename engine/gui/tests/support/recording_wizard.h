// The engine's wizard operations as the GUI flows call them in tests: each call is recorded by its name in
// the setup application double's record (so that pages and operations read in one order) and answers its
// scripted outcomes in turn, 3 past the script. An action may run first, as the engine's operation changes
// the setup data. A call with another store or host than the test's is recorded with " (foreign)".
//
// Thread safety: the flows' engine thread calls; the test scripts before and reads after the flow.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/gui/setup_gui_wizard.h"
#include "engine/gui/tests/support/setup_app_double.h"

class LocalStorage;

namespace plx::gui_testing {

class recording_wizard final : public plx::mervik::ISetupGuiWizard {
 public:
  recording_wizard(LocalStorage* storage, plx::mervik::GuiWizard* host) : storage_(storage), host_(host) {}

  void answer(const std::wstring& operation, std::vector<int> outcomes) {
    outcomes_[operation].assign(outcomes.begin(), outcomes.end());
  }
  void on(const std::wstring& operation, std::function<void()> action) { actions_[operation] = std::move(action); }

  int SgwUpdate(LocalStorage* s, plx::mervik::GuiWizard* g) override { return call(L"SgwUpdate", s, g); }
  int SgwPreChange(LocalStorage* s, plx::mervik::GuiWizard* g) override { return call(L"SgwPreChange", s, g); }
  int SgwChange(LocalStorage* s, plx::mervik::GuiWizard* g) override { return call(L"SgwChange", s, g); }
  int SgwRepair(LocalStorage* s, plx::mervik::GuiWizard* g) override { return call(L"SgwRepair", s, g); }
  int SgwUninstall(LocalStorage* s, plx::mervik::GuiWizard* g) override { return call(L"SgwUninstall", s, g); }
  int SgwPreUninstall(LocalStorage* s, plx::mervik::GuiWizard* g) override {
    return call(L"SgwPreUninstall", s, g);
  }
  int SgwPreInstall(LocalStorage* s, plx::mervik::GuiWizard* g) override { return call(L"SgwPreInstall", s, g); }
  int SgwInstall(LocalStorage* s, plx::mervik::GuiWizard* g) override { return call(L"SgwInstall", s, g); }
  int SgwSfxSetupUpdate(LocalStorage* s, plx::mervik::GuiWizard* g) override {
    return call(L"SgwSfxSetupUpdate", s, g);
  }
  int SgwPreFinishing(LocalStorage* s, plx::mervik::GuiWizard* g) override {
    return call(L"SgwPreFinishing", s, g);
  }
  int SgwFinishing(LocalStorage* s, plx::mervik::GuiWizard* g) override { return call(L"SgwFinishing", s, g); }
  int SgwUpdateVps(LocalStorage* s, plx::mervik::GuiWizard* g) override { return call(L"SgwUpdateVps", s, g); }
  int SgwUpdatePackages(LocalStorage* s, plx::mervik::GuiWizard* g) override {
    return call(L"SgwUpdatePackages", s, g);
  }
  int SgwSfxClear(LocalStorage* s, plx::mervik::GuiWizard* g) override { return call(L"SgwSfxClear", s, g); }
  int SgwRunBugReporter(LocalStorage* s, plx::mervik::GuiWizard* g) override {
    return call(L"SgwRunBugReporter", s, g);
  }

 private:
  int call(const std::wstring& name, LocalStorage* storage, plx::mervik::GuiWizard* host) {
    script().record(storage == storage_ && host == host_ ? name : name + L" (foreign)");
    if (const auto action = actions_.find(name); action != actions_.end() && action->second) action->second();
    std::deque<int>& outcomes = outcomes_[name];
    if (outcomes.empty()) return 3;
    const int outcome = outcomes.front();
    outcomes.pop_front();
    return outcome;
  }

  LocalStorage* storage_;
  plx::mervik::GuiWizard* host_;
  std::map<std::wstring, std::deque<int>> outcomes_;
  std::map<std::wstring, std::function<void()>> actions_;
};

}  // namespace plx::gui_testing
