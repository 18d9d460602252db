// The setup GUI's application: the framework application of the GUI thread that the engine-side host starts
// by its class name. Its construction registers the behaviours the setup pages use; its start-up waits for
// the host's start signal, prepares COM, the common controls, the resource modules and the HTML engine, makes
// the hidden main window and the toaster manager, and signals the host that the GUI is up; its exit tears all
// of it down (twice is harmless). Between the two it opens links, applies language changes and loads strings
// for the pages, and carries out their "app:" commands (setup_commands.cpp).
//
// Threading: constructed on the host's thread (before the GUI thread runs), everything else on the GUI
// thread. The start event orders the host's publication of the process-wide state before InitInstance reads
// it; the ready event orders the window's creation before the host's first message.
#pragma once

#include <memory>
#include <string>

#include "engine/gui/setup_gui_messages.h"
#include "platform/htmlayout.h"
#include "ui/app/px_app.h"
#include "ui/toasters/px_toaster_manager.h"

class SetupWnd;

// The setup's toaster manager: the framework's, under the setup's own type.
class SetupToasterManager : public PxToasterManager {};

class SetupApp : public PxApp, public plx::mervik::ISetupGuiApplication {
  DECLARE_DYNCREATE(SetupApp)

 public:
  SetupApp();
  ~SetupApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  bool OnPxCommand(PxHtm_Command* command) override;

  // Appended after the application base's operations, in this order.
  // Opens `pattern` with its "%s" replaced by the setup language's locale ("de_DE"; "-" for "_" with
  // `dash`; "en_US" when the locale cannot be told).
  virtual void OpenLocalizedUrl(const std::wstring& pattern, bool dash);
  // Opens a link in the user's browser: the shell object, else ShellExecuteW, else the legacy browser.
  virtual void OpenUrl(const std::wstring& url);
  // Null before InitInstance and after ExitInstance.
  virtual SetupToasterManager* GetToasterManager();

  // Applies a language change of the setup data: checks again on the intro and compatibility pages, then
  // reloads the master sheet and the page. Always true.
  bool SyncLanguage();

  // The text of `id` in `language` (low 16 bits; 0: the setup data's language), falling back to 1033 with
  // `fall_back`.
  static bool LoadLocalizedString(UINT id, std::wstring& text, UINT language, bool fall_back);

  SetupWnd* MainWindow() const { return main_window_; }

  // ISetupGuiApplication
  HANDLE StartEvent() const override { return start_event_; }
  HANDLE ReadyEvent() const override { return ready_event_; }
  plx::mervik::ISetupWindowState* SetupWindow() override;

  // The running setup application of this module, or null.
  static SetupApp* Current();

  // The page commands (OnPxCommand carries them out on the GUI thread).
  // The maintenance choice: the operation kind, then next (or the product's own window, then close).
  void OnUninstallScreen(const PxHtm_Command& command);
  // Another edition: an edition above 0 becomes the change of that edition, then next.
  void OnChangeProduct(const PxHtm_Command& command);
  // A component's selection through the engine; the own browser's also records its offer.
  void OnChangeComponent(const PxHtm_Command& command);
  // An offer decision by product name, or "NextStep" (next).
  void OnOffer(const PxHtm_Command& command);
  // Marks the URL offer accepted from the remote offer frame's check box whose command names its address;
  // true when one did.
  bool OnInstallFromUrl(HELEMENT clicked);

 private:
  SetupWnd* main_window_ = nullptr;
  HANDLE start_event_ = nullptr;
  HANDLE ready_event_ = nullptr;
  SetupToasterManager* toaster_manager_ = nullptr;
  bool com_initialized_ = false;
};
