// The uninstall progress page's behaviour (res:uninstall_progress, page 8): one page from the start of an
// uninstallation to its end. While the engine removes the product it shows the bar with its percent, the
// description as the bar's tooltip and the cancel elements as the engine allows them; at the engine's end
// report it turns into the outcome (success or failure, restart now or later, or done), whose buttons are the
// page's answer. It also shows the search-provider hint when the browser still uses the brand's provider, and
// the remote survey once its document has arrived.
//
// Threading: the ProgressInterface operations run on the reporting (engine) thread and only store values
// under the page's lock; everything else runs on the GUI thread, which holds the lock only while copying and
// writes the page after leaving it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "engine/progress/progress_interface.h"
#include "ui/setup/pages/px_behav_setup.h"
#include "ui/setup/pages/uninstall_progress/value_updater.h"

class PxBehav_UninstallProgress : public PxBehav_Setup, public plx::mervik::ProgressInterface {
 public:
  static constexpr UINT kSubscription = 0x100;
  static constexpr UINT kCopyPeriodMs = 150;

  PxBehav_UninstallProgress();
  ~PxBehav_UninstallProgress() override;

  void attached(HELEMENT element) override;
  void detached(HELEMENT element) override;
  void init() override;
  bool OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) override;
  // Shows the survey section when the survey's document arrived (under the address it was asked at).
  void OnDataArrived(HL_DATA_LOADED* record) override;

  // (Re)makes the page's value holders with their starting values (run by init).
  void InitValueUpdaters();
  // Copies what arrived into the page (the copy timer's callable).
  void SyncToPage();
  // Turns the page into its outcome section.
  void ShowOutro();

  // ProgressInterface: stored under the lock, nothing validated.
  void SetTitle(plx::mervik::ProgressCallback* callback, const wchar_t* text) override;
  void SetDescription(plx::mervik::ProgressCallback* callback, const wchar_t* text) override;
  // Keeps the main percent only.
  void SetProgress(plx::mervik::ProgressCallback* callback, std::int32_t percent1, std::int32_t percent0) override;
  void ShowProgress(plx::mervik::ProgressCallback* callback, bool show) override;
  // Ignored by this page.
  void SetIndeterminate(plx::mervik::ProgressCallback* callback, bool indeterminate, std::int32_t value) override;
  void EnableCancel(plx::mervik::ProgressCallback* callback, bool enable) override;
  // The engine's end report, whatever its value.
  void Notify(std::int32_t value) override;

  // The copy timer's id (0 before the first attach and after a detach).
  UINT_PTR CopyTimer() const { return copy_timer_; }
  // The address the survey was asked at (empty when it was not asked for).
  const std::wstring& SurveyUrl() const { return survey_url_; }
  bool OutroShown() const { return outro_shown_ != 0; }

 private:
  struct Incoming {
    std::wstring title;  // kept, never shown on this page
    std::wstring description;
    std::uint32_t main_percent = 0;
    std::uint8_t bar_visible = 0;
    std::uint8_t cancel_allowed = 1;
    std::uint8_t finished = 0;
  };

  // The failure caption: 1512 with the word of 1513 in red in place of its "%s".
  void SetFailureCaption();
  // Requests the survey into its frame, unless a screen reader runs, Windows runs in safe mode or the
  // edition is no consumer one.
  void RequestSurvey();
  // Whether the search-provider hint shows (the option is on and the browser state names the provider).
  static bool SearchHintWanted();

  UINT_PTR copy_timer_ = 0;
  std::mutex lock_;
  Incoming incoming_;  // guarded by lock_
  std::uint8_t outro_shown_ = 0;  // GUI thread; set once the outcome shows, never cleared
  ValueUpdater<std::wstring> description_;
  ValueUpdater<bool> bar_visible_;
  ValueUpdater<bool> cancel_allowed_;
  ValueUpdater<std::uint32_t> percent_;
  ValueUpdater<bool> finished_;
  std::wstring survey_url_;
};
