// The setup window: the one top-level window of the setup GUI, an HTML dialog on the page
// "IDR_HTM_MAIN_FRAME" whose frame "main_frame" holds the wizard frame page res:setup, which includes the
// current wizard page. It turns the engine side's private messages into page switches, message boxes and
// broadcasts, sizes itself from the screen and the DPI, lets the user drag it by its HTML caption, and hands
// a page's answer to the engine thread that waits for it.
//
// Threading: made and run on the GUI thread. Other threads reach it only through SendMessageW/PostMessageW,
// the page-answer event and the ISetupWindowState view, whose page state is read under the window's lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "engine/gui/setup_gui_messages.h"
#include "platform/shell/taskbar_list.h"
#include "ui/dialog/pxhtm_dialog.h"

struct SetupPageEntry {
  std::string url;  // the page's resource URL ("res:intro"); empty for a page outside the table
  std::int32_t wait_mode = plx::mervik::kWaitForAnswer;
};

class SetupWnd : public PxHtm_Dialog, public plx::mervik::ISetupWindowState {
 public:
  // The dialog's construction flags; the application then creates it with kCreateFlags.
  static constexpr UINT kConstructionFlags = 0x83;
  static constexpr UINT kCreateFlags = 0x81;
  static constexpr int kPlaceholderLength = 39;

  SetupWnd();
  ~SetupWnd() override;

  // Appended after the dialog's operations.
  virtual LRESULT OnNcHitTest(int x, int y);

  // PxHtm_Base
  LRESULT OnDataLoaded(HL_DATA_LOADED& notification) override;
  LRESULT OnDocumentLoaded(UINT root_uid) override;
  LRESULT OnDocumentComplete(UINT root_uid) override;
  void OnReloadRequest() override;

  // ISetupWindowState
  HWND WindowHandle() const override { return m_hWnd; }
  DWORD GuiThreadId() const override { return gui_thread_id_; }
  PageView ViewPage(std::int32_t page) const override;
  HANDLE PageAnswerEvent() const override { return page_answer_event_; }
  std::int32_t PageAnswer() const override { return page_answer_; }
  HWND ModalDialog() const override { return modal_dialog_; }
  std::int32_t ShowMessageBoxById(HWND owner, UINT text_id, UINT caption_id, UINT style, UINT reserved,
                                  UINT second_text_id) override;

  // The page behaviour's answer: stored, then the engine thread is released.
  void AnswerPage(std::int32_t answer);
  // The answer alone, with no release (a progress page's answer; the engine thread does not wait for it).
  void SetPageAnswer(std::int32_t answer) { page_answer_ = answer; }
  // The open message box records itself (null when it closes).
  void SetModalDialog(HWND dialog) { modal_dialog_ = dialog; }
  std::int32_t CurrentPage() const;
  // The resource URL of the page now shown ("res:intro"); empty for a page outside the table or none.
  std::string CurrentPageUrl() const;
  // Whether the page table holds an entry for `page` (read under the lock).
  bool HasPageEntry(std::int32_t page) const;
  // The resource URL of `page` in the page table ("res:google"); empty for a page outside it.
  std::string PageUrl(std::int32_t page) const {
    std::lock_guard lock(page_lock_);
    const auto found = pages_.find(page);
    return found != pages_.end() ? found->second.url : std::string();
  }
  std::int32_t PreviousPage() const { return previous_page_; }
  HANDLE PageShownEvent() const { return page_shown_event_; }
  bool LowResolution() const { return low_resolution_; }
  ITaskbarList3* TaskbarList() const { return taskbar_list_; }

  // Sizes the window from the screen and the DPI; with `reposition` centred, else at its stored place.
  void Layout(bool reposition);

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

  DECLARE_MESSAGE_MAP()

 private:
  LRESULT OnShowPage(WPARAM page);
  LRESULT OnLogViewer(WPARAM wparam);
  LRESULT OnMessageBox(WPARAM wparam, LPARAM lparam);
  LRESULT OnConsent(WPARAM wparam, LPARAM lparam);
  LRESULT RunConsentDialog(HWND owner, const plx::mervik::SetupConsentRequest& request, UINT countdown);
  LRESULT OnBroadcast(WPARAM code);
  LRESULT OnCloseRequest();
  // Data that arrived for an element of a page, to every attached page behaviour.
  void ForwardDataArrived(HL_DATA_LOADED& notification);
  // Loads res:setup into "main_frame" (the current page's URL is written into it as it arrives).
  void LoadFramePage();
  // The page's entry; the GUI thread's lookup adds an empty one for a page outside the table.
  SetupPageEntry& EntryOf(std::int32_t page);

  HANDLE page_answer_event_ = nullptr;
  HANDLE page_shown_event_ = nullptr;
  DWORD gui_thread_id_ = 0;
  mutable std::mutex page_lock_;  // the page table and the current page, against the engine thread's view
  std::map<std::int32_t, SetupPageEntry> pages_;
  std::int32_t page_answer_ = 0;
  std::int32_t current_page_ = 0;
  std::int32_t previous_page_ = 0;
  bool shown_ = false;
  RECT window_rect_{};
  HWND modal_dialog_ = nullptr;
  ITaskbarList3* taskbar_list_ = nullptr;
  bool low_resolution_ = false;
};

// True when the window point (x, y) lies in the element's border box, edges included; false for null.
bool HitTestElement(HELEMENT element, int x, int y);
