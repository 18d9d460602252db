// The progress page's behaviour (res:progress, page 6): a listener of the engine's progress hub that stores
// what the engine reports and copies it into the page every 150 ms, drives the taskbar button's progress, and,
// when an installation starts, decides whether its progress shows in the setup window, in the progress toaster
// or as the animated notification-area icon.
//
// Threading: the ProgressInterface operations run on the reporting (engine) thread and only store values
// under the page's lock; everything else runs on the GUI thread, which holds the lock only while copying and
// touches the page after leaving it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/progress/progress_interface.h"
#include "ui/setup/pages/progress/setup_tray_icon.h"
#include "ui/setup/pages/px_behav_setup.h"

class ProgressWnd;

class PxBehav_Progress : public PxBehav_Setup, public plx::mervik::ProgressInterface {
 public:
  static constexpr UINT kSubscription = 0x100;
  static constexpr UINT kCopyPeriodMs = 150;
  // The broadcast that shows the window or the toaster instead of the notification-area icon.
  static constexpr UINT kShowProgressCode = setup_tray::kShowProgressCode;

  PxBehav_Progress();
  ~PxBehav_Progress() override;

  void attached(HELEMENT element) override;
  void detached(HELEMENT element) override;
  void init() override;
  void OnDocumentLoaded(UINT uid, HWND window) override;
  bool OnBroadcast(HWND window, UINT code) override;

  // Copies what arrived into the page (the copy timer's callable).
  virtual void SyncToPage();

  // ProgressInterface: stored under the lock, nothing validated.
  void SetTitle(plx::mervik::ProgressCallback* callback, const wchar_t* text) override;
  void SetDescription(plx::mervik::ProgressCallback* callback, const wchar_t* text) override;
  void SetProgress(plx::mervik::ProgressCallback* callback, std::int32_t percent1, std::int32_t percent0) override;
  void ShowProgress(plx::mervik::ProgressCallback* callback, bool show) override;
  void SetIndeterminate(plx::mervik::ProgressCallback* callback, bool indeterminate, std::int32_t value) override;
  void EnableCancel(plx::mervik::ProgressCallback* callback, bool enable) override;
  // Ignored by this page.
  void Notify(std::int32_t value) override;

  // The copy timer's id (0 before the first attach and after a detach).
  UINT_PTR CopyTimer() const { return copy_timer_; }
  // The toaster the page opened, if any.
  ProgressWnd* Toaster() const { return toaster_.get(); }

 private:
  struct Values {
    std::wstring title;
    std::wstring description;
    std::uint32_t main_percent = 0;
    std::uint32_t secondary_percent = 0;
    std::uint8_t bar_visible = 0;
    std::uint8_t indeterminate = 0;
    std::int32_t indeterminate_value = 0;
    std::uint8_t cancel_allowed = 1;
  };

  // Shows the window or opens the toaster, as the progress window kind says.
  void ShowProgressWindow(HWND window);

  UINT_PTR copy_timer_ = 0;
  std::mutex lock_;
  Values incoming_;  // guarded by lock_
  Values shown_;     // GUI thread
  std::shared_ptr<ProgressWnd> toaster_;
};
