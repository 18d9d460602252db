// The setup window's construction and teardown, its page table and the page state the engine thread reads.
#include "ui/setup/window/setup_wnd.h"

#include "ui/setup/app/setup_app.h"

namespace {

struct PageRow {
  std::int32_t page;
  const char* url;
  std::int32_t wait_mode;
};

constexpr PageRow kPageTable[] = {
    {plx::mervik::kPageIntro, "res:intro", plx::mervik::kWaitForAnswer},
    {plx::mervik::kPageCompatibility, "res:compatibility", plx::mervik::kWaitForAnswer},
    {plx::mervik::kPageOutro, "res:outro", plx::mervik::kWaitForAnswer},
    {plx::mervik::kPageAction, "res:action", plx::mervik::kWaitForAnswer},
    {plx::mervik::kPageGroups, "res:groups", plx::mervik::kWaitForAnswer},
    {plx::mervik::kPageProgress, "res:progress", plx::mervik::kWaitNever},
    {plx::mervik::kPageClear, "res:clear", plx::mervik::kWaitForAnswer},
    {plx::mervik::kPageUninstallProgress, "res:uninstall_progress", plx::mervik::kWaitLater},
    {plx::mervik::kPageRemoteOffer, "res:remote_offer", plx::mervik::kWaitForAnswer},
    {plx::mervik::kPageSurvey, "res:survey", plx::mervik::kWaitForAnswer},
    {plx::mervik::kPageSearchOffer, "res:google", plx::mervik::kWaitForAnswer},
    {plx::mervik::kPageBrowserOffer, "res:chrome", plx::mervik::kWaitForAnswer},
    {plx::mervik::kPageToolbarOffer, "res:gtoolbar", plx::mervik::kWaitForAnswer},
};

}  // namespace

SetupWnd::SetupWnd()
    : PxHtm_Dialog(kConstructionFlags, nullptr, nullptr),
      page_answer_event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      page_shown_event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      gui_thread_id_(GetCurrentThreadId()) {
  for (const PageRow& row : kPageTable) pages_[row.page] = SetupPageEntry{row.url, row.wait_mode};
}

SetupWnd::~SetupWnd() {
  if (page_answer_event_) CloseHandle(page_answer_event_);
  if (page_shown_event_) CloseHandle(page_shown_event_);
  if (taskbar_list_) taskbar_list_->Release();
  taskbar_list_ = nullptr;
  std::lock_guard lock(page_lock_);
  pages_.clear();
}

plx::mervik::ISetupWindowState::PageView SetupWnd::ViewPage(std::int32_t page) const {
  std::lock_guard lock(page_lock_);
  PageView view;
  view.current_page = current_page_;
  // A page outside the table reads as the entry the GUI thread's lookup would add (wait mode 0).
  if (const auto found = pages_.find(page); found != pages_.end()) view.wait_mode = found->second.wait_mode;
  return view;
}

std::int32_t SetupWnd::CurrentPage() const {
  std::lock_guard lock(page_lock_);
  return current_page_;
}

std::string SetupWnd::CurrentPageUrl() const {
  std::lock_guard lock(page_lock_);
  const auto found = pages_.find(current_page_);
  return found != pages_.end() ? found->second.url : std::string();
}

bool SetupWnd::HasPageEntry(std::int32_t page) const {
  std::lock_guard lock(page_lock_);
  return pages_.count(page) != 0;
}

SetupPageEntry& SetupWnd::EntryOf(std::int32_t page) {
  // Callers hold page_lock_; std::map's references stay valid while entries are added.
  return pages_[page];
}

void SetupWnd::AnswerPage(std::int32_t answer) {
  page_answer_ = answer;  // written before the event: the engine thread reads it after its wait
  SetEvent(page_answer_event_);
}

LRESULT SetupWnd::OnDocumentComplete(UINT root_uid) { return PxHtm_Dialog::OnDocumentComplete(root_uid); }
