// The setup GUI's host, one per process and reference-counted: it holds the engine module's base (whose
// string tables and pages it reads) and the run's setup data, starts and stops the GUI thread of the setup
// application (found by its runtime class name, so that this side never includes the GUI's headers), and
// serves strings, message boxes, consent prompts and the progress page, through the setup window while the
// GUI runs and through the system's boxes otherwise.
//
// Threading: Acquire, Release, StartGui and StopGui run on the engine thread (one process-wide lock keeps
// them from overlapping); the host is read under a second lock by RunningWindow and GetHostString, so that
// the event-routing threads and the GUI thread never touch a host or application being torn down. Strings,
// boxes and consent prompts may be asked for from the engine thread or the GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "engine/progress/progress_interface.h"
#include "platform/base/types.h"

class LocalStorage;

namespace plx::offering {
class ProductManager;
}  // namespace plx::offering

namespace plx::mervik {

class ISetupGuiWizard;

class GuiWizard : public IPmGuiConnector {
 public:
  // The process-wide host, created on the first call (with `module` and `storage`) or referenced again (the
  // arguments then ignored); null for a null or -1 module or a null store. While it exists it is the string
  // source of the store's progress hub.
  static GuiWizard* Acquire(HMODULE module, LocalStorage* storage);
  // Drops one reference (false when none is held); the last one stops a running GUI (whose result it
  // answers), detaches the hub, destroys the host and withdraws the published setup data.
  static bool Release();

  bool GetString(std::uint32_t id, std::wstring& text) override;
  // The text of a setup result code: 0xA001 → 10045, 0xA002 → 10046, 0xA004 → 10078, 0xA105 → 10034,
  // 0xA106 and 0xA107 → 10043, 0xA108 → 10044, 0xA109 → 10036, 0xA10A → 10112, any other → 10042.
  bool GetErrorString(std::uint32_t code, std::wstring& text) override;
  ~GuiWizard() override;
  bool LoadString(std::uint32_t id, wchar_t* buffer, std::uint32_t* size, std::uint16_t language) override;
  // Through the setup window while the GUI runs; otherwise the system's box owned by the active window, its
  // button mapped to the answer codes. A text or caption id without a string answers 0 and shows nothing.
  std::int32_t MessageBoxById(std::uint32_t text_id, std::uint32_t caption_id, std::uint32_t style,
                              std::uint32_t reserved, std::uint32_t second_text_id) override;
  std::int32_t MessageBox(const wchar_t* text, const wchar_t* caption, std::uint32_t style, std::uint32_t reserved,
                          const wchar_t* second_text) override;
  // The setup window's consent dialog (with its countdown) while the GUI runs; otherwise a yes/no box: 4 yes,
  // 5 no, 1 anything else.
  std::int32_t ConsentById(std::uint32_t text_id, std::uint32_t caption_id, std::uint32_t countdown) override;
  std::int32_t Consent(const wchar_t* text, const wchar_t* caption, std::uint32_t countdown) override;
  // Asks for consent (string 10116) when the engine says consent is needed.
  bool ConfirmUninstall() override;
  // Asks for consent (string 10117) when consent is needed and self-protection is active or a settings
  // password is set.
  bool ConfirmProtectedAreaEntry() override;
  // The progress page (8 when uninstalling, else 6) while the store has a progress hub and the GUI runs.
  void ShowProgressPage(bool uninstall) override;

  // GetString of the process-wide host, looked at under the process-wide lock; false while none exists.
  static bool GetHostString(std::uint32_t id, std::wstring& text);

  // Proves that "HTMLayout.dll" (beside the engine module, else in the setup folder) loads, then starts the
  // GUI thread and waits until its window exists or the thread ended; true when the GUI runs.
  bool StartGui();
  // Closes an open modal box with Esc, asks the setup window to close and waits for the GUI thread to end;
  // false when no GUI ran.
  bool StopGui();
  // True when the setup window exists; with `insist`, a missing window is logged and reported in an error
  // box.
  bool IsGuiRunning(bool insist);
  // The setup window of the process-wide host, for callers on other threads: null when no host exists (no
  // box then) or the GUI does not run (with `insist`, logged and boxed as IsGuiRunning does).
  static HWND RunningWindow(bool insist);
  // On an engine thread while uninstall progress shows (page 8 answering later): waits for that page's
  // answer. 0 on the GUI thread, for other pages, or without a GUI.
  std::int32_t WaitForGuiResult();

  // The GUI flows, on the engine thread: each walks its pages in the setup window (without a GUI each page
  // counts as next, after the missing-GUI box) and calls the engine's wizard operations through `wizard`; the
  // outcome is 3 done, 2 cancelled, anything else failed. A null `wizard` runs nothing and answers 1.
  int RunInstall(ISetupGuiWizard* wizard);
  int RunClear(ISetupGuiWizard* wizard);
  int RunSfxSetupUpdate(ISetupGuiWizard* wizard);
  int RunUpdateWithoutConsent(ISetupGuiWizard* wizard);
  int RunRepairWithoutConsent(ISetupGuiWizard* wizard);
  int RunChangeInteractive(ISetupGuiWizard* wizard);
  int RunUpdate(ISetupGuiWizard* wizard);
  int RunRepair(ISetupGuiWizard* wizard);
  int RunUninstall(ISetupGuiWizard* wizard);
  int RunMaintenance(ISetupGuiWizard* wizard);
  int RunChange(ISetupGuiWizard* wizard);
  int RunDefinitionsUpdate(ISetupGuiWizard* wizard);
  int RunFinishing(ISetupGuiWizard* wizard);
  // The outro page with the result texts the store's operation kind and failure choose (where the store
  // names none yet); its answer, or 0 without a GUI (after the missing-GUI box).
  std::int32_t ShowOutro();
  // The offer decision of a silent installation whose pre-install succeeded (SetupGuiOfferEvent with the
  // context of `offers`; nothing for null), `forced` naming the offer the command line forces (null: none).
  void SendOfferEvent(plx::offering::ProductManager* offers, const wchar_t* forced);

  HMODULE module() const { return module_; }
  LocalStorage* storage() const { return storage_; }

 private:
  GuiWizard(HMODULE module, LocalStorage* storage) : module_(module), storage_(storage) {}

  // The language a language argument of 0 stands for.
  std::uint16_t UiLanguage() const;
  // The owner of the system's boxes: the setup window when there is one, else the thread's active window.
  HWND BoxOwner() const;

  HMODULE module_;
  LocalStorage* storage_;
};

// The answer code of a Windows message-box button: 1 cancel, 4 yes, 5 no, 7 retry, 8 ignore, 9 continue,
// 10 abort, 6 OK and any other.
std::int32_t GuiAnswerOfButton(int button);

// The setup text of a result code through the process-wide host (GuiWizard::GetErrorString); false while no
// host exists or the string has no text.
bool GetSetupErrorString(std::uint32_t code, std::wstring& text);

}  // namespace plx::mervik
