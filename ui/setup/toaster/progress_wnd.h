// The progress toaster: while an installation runs with the setup window hidden, a small HTML dialog on the
// page IDR_HTM_PROGRESS_TOASTER that either slides out beside the taskbar (progress window kinds other than 1
// and 3) or stands centred (kind 3, "nag"). It shows the product, a title and a promotional line, the bar and
// its percent, and buttons that hide it (bringing the notification-area icon) or cancel the installation
// after the quit question. It listens to the engine's progress hub and copies what arrived every 300 ms.
//
// Threading: made, shown and closed on the GUI thread. The listener operations run on the reporting thread
// and only store values, under the window's lock or in atomic process-wide values.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/progress/progress_interface.h"
#include "ui/common/popups/toaster.h"
#include "ui/dialog/pxhtm_dialog.h"

class PxToasterManager;

class ProgressWnd : public PxHtm_Dialog,
                    public plx::common_ui::popups::Toaster,
                    public plx::mervik::ProgressInterface {
 public:
  static constexpr UINT kConstructionFlags = 0x83;
  static constexpr UINT kCreateFlags = 0x81;
  static constexpr wchar_t kPageName[] = L"IDR_HTM_PROGRESS_TOASTER";
  // The window timer that copies the stored values into the page.
  static constexpr UINT_PTR kCopyTimer = 12000;
  static constexpr UINT kCopyPeriodMs = 300;
  // The setup window's broadcast code that tells the page behaviours the toaster is gone.
  static constexpr UINT kClosedBroadcast = 13004;
  // The window kind that stands centred instead of sliding.
  static constexpr std::int32_t kNagKind = 3;

  explicit ProgressWnd(PxToasterManager* manager);
  ~ProgressWnd() override;

  // Shows the window: centred at once for kind 3, else slid in beside the taskbar.
  void ShowToaster();
  // Appended after PxHtm_Dialog's operations.
  virtual void CloseToaster();

  // Toaster
  using PxHtm_Dialog::GetHwnd;
  HWND GetHwnd() const override;
  bool Create() override;
  void FitToContent() override;

  // PxHtm_Base and PxHtm_Dialog
  LRESULT OnDocumentLoaded(UINT root_uid) override;
  LRESULT OnDocumentComplete(UINT root_uid) override;
  // "close" and "continue" hide the window and bring the tray icon; "cancel" asks the quit question.
  void OnCommandClose(PxHtm_Command& command) override;
  void OnCommandCancel(PxHtm_Command& command) override;
  void OnCommandContinue(PxHtm_Command& command) override;

  // ProgressInterface: the description and the two process-wide values are stored; the rest is ignored.
  void SetTitle(plx::mervik::ProgressCallback* callback, const wchar_t* text) override;
  void SetDescription(plx::mervik::ProgressCallback* callback, const wchar_t* text) override;
  void SetProgress(plx::mervik::ProgressCallback* callback, std::int32_t percent1, std::int32_t percent0) override;
  void ShowProgress(plx::mervik::ProgressCallback* callback, bool show) override;
  void SetIndeterminate(plx::mervik::ProgressCallback* callback, bool indeterminate, std::int32_t value) override;
  void EnableCancel(plx::mervik::ProgressCallback* callback, bool enable) override;
  void Notify(std::int32_t value) override;

  // Copies the stored percent, description and cancel state into the page (the 300 ms timer, and once at
  // page completion).
  void SyncToPage();

  bool QuitQuestionOpen() const { return quit_question_open_; }

  // The process-wide values every progress window shares.
  static std::uint32_t MainPercent();
  static bool CancelAllowed();

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  // The setup data's progress window kind (2 without setup data).
  static std::int32_t WindowKind();
  // The process-wide cancel-allowed value is set and the run has a progress hub.
  static bool CancellingPossible();
  // Close and continue: hide, then the tray icon.
  void HideToTray();
  // The quit question; a yes raises the hub's cancel flag.
  void AskQuit();
  // Esc to the setup window's open message box (the quit question answers cancel).
  static void CloseOpenMessageBox();
  void OnWindowCreated();
  void OnWindowDestroyed();
  // Page completion's texts, the cancel state and the placement.
  void SetPageTexts();
  void ApplyCancelAllowed(bool allowed);
  // "cancel" and "continue" shown, "txt3" hidden while cancelling is possible.
  void ShowCancelButtons(bool possible);
  // Timer 12000: the once-per-process focus of the title line, then the copy.
  void OnCopyTimer();

  // The process-wide values. Atomic: an old toaster still sliding out and a new one being shown both write
  // them, each under its own lock only.
  static inline std::atomic<std::uint32_t> main_percent_{0};
  static inline std::atomic<bool> cancel_allowed_{false};
  // Cleared by the first copy that gives "txt1" the focus: screen readers announce the title once.
  static inline std::atomic<bool> first_focus_pending_{true};

  // Dropped by the destructor: the quit question's nested loop may see the window's owner let it go.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::mutex lock_;  // guards description_ against the reporting thread
  std::wstring description_;
  bool quit_question_open_ = false;
  bool listening_ = false;
};
