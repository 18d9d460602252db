// The compatibility page's behaviour (res:compatibility, page 2): what the compatibility checks found before an
// installation, one issue at a time (information issues walked through one by one) or, for several blocking
// errors, as a list; the folder controls that fix the two folder issues in place (another installation folder,
// emptying the Recycle Bin) and run the checks again; the Windows list of installed programs; and the product's
// remote page for issues about other products, shown when it arrives within four seconds.
//
// Threading: GUI thread only. The checks run on the checker's own thread; the page starts them, waits for the
// checker (at most its own bound) and reads a copy of the issues.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/compat/comp_checker.h"
#include "ui/setup/pages/px_behav_setup.h"

class PxBehav_Compatibility : public PxBehav_Setup {
 public:
  static constexpr UINT kSubscription = 0x116;
  // The remote page of an issue about another product: the messaging address of action 1, element 469, with
  // the issue's remote argument after it; shown only when its document loads within the timer's period.
  static constexpr int kRemoteAction = 1;
  static constexpr int kRemoteElement = 469;
  static constexpr UINT kRemoteTimerMs = 4000;
  // The maker's support site the issue texts' "support_link" opens (a setting of this build).
  static constexpr wchar_t kSupportUrl[] = L"https://support.dorad.test/";
  // "%SystemRoot%\System32\control.exe appwiz.cpl": started by its full path, never through the command
  // processor, which would look in the current folder (perhaps the user's downloads) first.
  static constexpr wchar_t kInstalledProgramsProgram[] = L"%SystemRoot%\\System32\\control.exe";
  static constexpr wchar_t kInstalledProgramsArgument[] = L"appwiz.cpl";

  PxBehav_Compatibility();
  ~PxBehav_Compatibility() override;

  void attached(HELEMENT element) override;
  void detached(HELEMENT element) override;
  BOOL handle_key(HELEMENT element, HL_KEY_PARAMS& params) override;
  bool OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) override;
  void init() override;
  void OnDocumentLoaded(UINT uid, HWND window) override;

  // Takes `issues` as the page's (sorted by level); true when none needs the user.
  bool SetIssues(std::vector<CompIssue> issues);

  const CompIssue& CurrentIssue() const { return current_; }
  bool RemotePending() const { return remote_pending_; }
  bool RemoteFallback() const { return remote_fallback_; }

 private:
  // The texts and folder controls of the current issue.
  void ShowIssue();
  // The level-3 issues as rows of the list's template.
  void ShowIssueList(const std::vector<CompIssue>& errors);
  // The status picture, header and buttons of `level`.
  void ShowStatus(std::int32_t level);
  // The path line, and for a remote issue the request of its page with the timer.
  void Reload();
  void OnRemoteTimer();
  // next or back on a folder issue: false when the click ends here (the folder was refused with a box).
  bool CheckFolderOnLeave(bool next);
  // next after the folder check: true when the base goes on.
  bool OnNext();
  void ChoosePath();
  void OpenInstalledPrograms();
  void StopRemoteTimer();

  CompIssue current_;
  bool issue_shown_ = false;
  std::vector<CompIssue> pending_;
  bool remote_pending_ = false;
  bool remote_fallback_ = false;
  UINT_PTR remote_timer_ = 0;
};
