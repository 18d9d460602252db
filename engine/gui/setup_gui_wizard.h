// The setup operations that the GUI host and the run start: each takes the run's local storage and the GUI
// host and answers an outcome code (3 done, 2 cancelled, any other value failed; the failure code then lies
// in the process object's error code). The order of the operations is part of the interface.
//
// Threading: called on the run's main thread or on the GUI thread, never on both at once (the run hands
// over explicitly).
#pragma once

class LocalStorage;

namespace plx::mervik {

class GuiWizard;

class ISetupGuiWizard {
 public:
  virtual int SgwUpdate(LocalStorage* storage, GuiWizard* gui) = 0;
  virtual int SgwPreChange(LocalStorage* storage, GuiWizard* gui) = 0;
  virtual int SgwChange(LocalStorage* storage, GuiWizard* gui) = 0;
  virtual int SgwRepair(LocalStorage* storage, GuiWizard* gui) = 0;
  virtual int SgwUninstall(LocalStorage* storage, GuiWizard* gui) = 0;
  virtual int SgwPreUninstall(LocalStorage* storage, GuiWizard* gui) = 0;
  virtual int SgwPreInstall(LocalStorage* storage, GuiWizard* gui) = 0;
  virtual int SgwInstall(LocalStorage* storage, GuiWizard* gui) = 0;
  virtual int SgwSfxSetupUpdate(LocalStorage* storage, GuiWizard* gui) = 0;
  virtual int SgwPreFinishing(LocalStorage* storage, GuiWizard* gui) = 0;
  virtual int SgwFinishing(LocalStorage* storage, GuiWizard* gui) = 0;
  virtual int SgwUpdateVps(LocalStorage* storage, GuiWizard* gui) = 0;
  virtual int SgwUpdatePackages(LocalStorage* storage, GuiWizard* gui) = 0;
  virtual int SgwSfxClear(LocalStorage* storage, GuiWizard* gui) = 0;
  virtual int SgwRunBugReporter(LocalStorage* storage, GuiWizard* gui) = 0;

 protected:
  // Never deleted through the interface: the process object owns itself.
  ~ISetupGuiWizard() = default;
};

}  // namespace plx::mervik
