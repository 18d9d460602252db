// The setup window's page switches: showing a page (the first showing brings the window to the front), the
// frame page's placeholder filled with the page's URL as it arrives, the reload after a language change.
#include <algorithm>
#include <string_view>

#include "offers/local_storage.h"
#include "engine/gui/gui_globals.h"
#include "engine/gui/setup_gui_notify.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/window/setup_wnd.h"
#include "ui/window/element_lookup.h"

namespace {

constexpr wchar_t kFramePage[] = L"res:setup";
constexpr int kInstallation = 1;
constexpr int kProgressDialog = 1;

// Brings the window to the front as a person's Alt press would let it: the foreground lock yields to a
// process that has just had keyboard input.
void BringToForeground(HWND window) {
  if (GetForegroundWindow() == window) return;
  if (GetAsyncKeyState(VK_MENU) < 0) {
    SetForegroundWindow(window);
    return;
  }
  keybd_event(VK_MENU, 0, KEYEVENTF_EXTENDEDKEY, 0);
  SetForegroundWindow(window);
  keybd_event(VK_CONTROL, 0, KEYEVENTF_EXTENDEDKEY, 0);
  keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP | KEYEVENTF_EXTENDEDKEY, 0);
  keybd_event(VK_MENU, 0, KEYEVENTF_KEYUP | KEYEVENTF_EXTENDEDKEY, 0);
}

}  // namespace

LRESULT SetupWnd::OnShowPage(WPARAM page_parameter) {
  const auto page = static_cast<std::int32_t>(page_parameter);
  if (SetupApp* app = SetupApp::Current()) app->SyncLanguage();

  LocalStorage* storage = plx::mervik::SharedSetupData();
  const bool toaster_progress = storage && storage->install_type == kInstallation &&
                                storage->progress_type != kProgressDialog && page == plx::mervik::kPageProgress;
  if (toaster_progress) {
    // The progress shows in the progress toaster instead; the page still loads so that its behaviour runs.
    ShowWindow(SW_HIDE);
  } else {
    if (!IsWindowVisible() && !shown_) {
      shown_ = true;
      if (storage && storage->notify) storage->notify->SgnGuiShown();
      Layout(true);
    }
    ShowWindow(SW_SHOWNORMAL);
    BringToForeground(m_hWnd);
    if (page == plx::mervik::kPageNone) {
      std::lock_guard lock(page_lock_);
      current_page_ = plx::mervik::kPageNone;
      return 1;
    }
  }

  {
    std::lock_guard lock(page_lock_);
    previous_page_ = current_page_;
    current_page_ = page;
    EntryOf(page);  // a page outside the table gets its empty entry here, on the GUI thread
  }
  GetWindowRect(&window_rect_);

  LoadFramePage();
  SetEvent(page_shown_event_);

  if (shown_) {
    HELEMENT focus = nullptr;
    HTMLayoutGetFocusElement(GetHwnd(), &focus);
    if (focus) NotifyWinEvent(EVENT_OBJECT_FOCUS, m_hWnd, OBJID_CLIENT, static_cast<LONG>(plx::ui::window::UidOf(focus)));
  }
  Layout(false);
  return 1;
}

void SetupWnd::LoadFramePage() {
  if (HELEMENT main_frame = GetElementById(L"main_frame")) {
    HTMLayoutRequestElementData(main_frame, kFramePage, HLRT_DATA_HTML, nullptr);
    HTMLayoutUpdateElement(main_frame, TRUE);
  }
}

LRESULT SetupWnd::OnDataLoaded(HL_DATA_LOADED& notification) {
  if (notification.status != 200 && notification.size == 0 && notification.kind == HLRT_DATA_HTML)
    return PxHtm_Dialog::OnDataLoaded(notification);
  if (!notification.uri || std::wstring_view(notification.uri) != kFramePage || !notification.data) {
    ForwardDataArrived(notification);
    return 0;
  }
  auto* const begin = reinterpret_cast<char*>(notification.data);
  auto* const end = begin + notification.size;
  constexpr std::string_view kMarker = "#page";
  char* at = std::search(begin, end, kMarker.begin(), kMarker.end());
  if (at == end) return 0;
  at = std::find(at, end, '"');
  if (at == end) return 0;
  char* const placeholder = at + 1;
  char* const placeholder_end = std::find(placeholder, end, '"');
  std::string url;
  {
    std::lock_guard lock(page_lock_);
    url = EntryOf(current_page_).url;
  }
  // A URL longer than the placeholder is not written: the frame page then shows without a page.
  if (url.size() <= static_cast<std::size_t>(placeholder_end - placeholder)) std::copy(url.begin(), url.end(), placeholder);
  return 0;
}

void SetupWnd::OnReloadRequest() {
  GetWindowRect(&window_rect_);
  const bool child_host = !(m_StyleFlags & kFrameless);
  Attach(m_DialogPageName.c_str(), nullptr, child_host, child_host ? m_hWnd : nullptr);
  // The attached main page's frame is empty: the page shown before comes back in the new language.
  if (CurrentPage() != plx::mervik::kPageNone) LoadFramePage();
  Layout(false);
}
