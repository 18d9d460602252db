// The uninstall survey page's behaviour (res:survey, page 10): a small tree of question pages generated into
// the page's "main_block", one shown at a time, each answer sent as one record to the survey server, and a
// choice that names an action handed to the installed product's user interface, whose answer may end the
// setup without the uninstallation ("close-silent") or let it go on ("uninstall"). The page ends with 3
// (the uninstallation goes on) or 1 (the setup ends). One object serves the GUI's life: its page order,
// session, history and typed answers survive a reload of the page (a language change).
//
// Threading: GUI thread, except the uploads and the post-survey request, which run as tasks of the task
// library over their own copies; the post-survey task reaches the page only by posting broadcasts to the
// setup window (the 3-second timer is stopped on the GUI thread at its request). The destructor waits for
// every task.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tasks/processor/tasks_module.h"
#include "ui/setup/pages/px_behav_setup.h"
#include "ui/setup/pages/survey/survey_pages.h"
#include "ui/setup/pages/survey/survey_record.h"

class PxBehav_Survey : public PxBehav_Setup {
 public:
  static constexpr UINT kSubscription = 0x110;
  static constexpr UINT kSolutionPeriodMs = 3000;

  PxBehav_Survey();
  ~PxBehav_Survey() override;

  void attached(HELEMENT element) override;
  void detached(HELEMENT element) override;
  BOOL handle_event(HELEMENT element, HL_BEHAVIOR_EVENT_PARAMS& params) override;
  bool OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) override;
  void init() override;
  bool OnBroadcast(HWND window, UINT code) override;

  // Hides every page and shows the top of the history (after putting `page` on it when `push`).
  void ShowPage(std::uint32_t page, bool push);
  // Keeps the values of the text areas and check boxes under their element ids.
  void SaveAnswers();
  // Enables the page's send button once the page is answered (or while a screen reader runs).
  void UpdateSendButton(std::uint32_t page);
  // An entry (`answer`, 1-based) or the send button (no answer) of `page` was clicked.
  void click(std::uint32_t page, std::optional<std::uint32_t> answer);
  // Queues the upload of the record of this click.
  void send_event(std::uint32_t page, std::optional<std::uint32_t> answer);

  const plx::survey::SurveyPages& Pages() const { return pages_; }
  const std::vector<std::uint32_t>& History() const { return history_; }
  const std::string& SessionId() const { return session_id_; }
  UINT_PTR SolutionTimer() const { return timer_; }
  // Waits for the uploads started so far (tests and the destructor).
  void WaitForUploads();
  // Waits for the post-survey task, when one was started.
  void WaitForPostSurvey();

 private:
  void BuildPages();
  void KillSolutionTimer();
  void OnSolutionTimer();
  void StartPostSurvey(const std::string& action);
  // The text area's text of `page` (empty when it has none).
  std::wstring TextAnswer(std::uint32_t page) const;
  // The check box's value as a number (0 when it is missing or unchecked).
  std::int32_t CheckboxValue(std::uint32_t page, std::size_t position) const;

  std::mt19937 generator_;
  plx::survey::SurveyPages pages_;
  std::vector<std::uint32_t> history_{plx::survey::kFirstPage};
  std::map<std::wstring, std::wstring> saved_;
  std::string session_id_;
  plx::survey::SurveyParts parts_;
  std::vector<plx::tasklib::task<void>> uploads_;
  plx::tasklib::task<void> post_survey_;
  UINT_PTR timer_ = 0;
};
