// The setup window's procedure: its private messages, the keys it gives to the caption's buttons, the focus
// mark, the display change, the taskbar button's list, and the engine's close request.
#include <cwctype>
#include <limits>
#include <string>

#include "base/log/front_end.h"
#include "engine/gui/gui_globals.h"
#include "engine/gui/setup_gui_notify.h"
#include "offers/local_storage.h"
#include "ui/app/invoker.h"
#include "ui/app/px_app.h"
#include "ui/commands/pxhtm_command.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/pages/progress/setup_tray_icon.h"
#include "ui/setup/services/gui_services.h"
#include "ui/setup/window/setup_wnd.h"

namespace {

const plx::log::LogSite kSite("wizard", "9D04E6B2", __LINE__);

constexpr DWORD kMessageFilterAllow = 1;  // MSGFLT_ALLOW
using ChangeWindowMessageFilterExProc = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);

UINT TaskbarButtonCreatedMessage() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
  return message;
}

// The filter exists only on newer systems: looked up at run time, skipped when absent.
void AllowThroughMessageFilter(HWND window, UINT message) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto change_filter = user32 ? reinterpret_cast<ChangeWindowMessageFilterExProc>(reinterpret_cast<void (*)()>(
                                          GetProcAddress(user32, "ChangeWindowMessageFilterEx")))
                                    : nullptr;
  if (change_filter) change_filter(window, message, kMessageFilterAllow, nullptr);
}

void SetMark(HELEMENT element, const char* name, bool present) {
  if (element) HTMLayoutSetAttributeByName(element, name, present ? L"" : nullptr);
}

std::wstring StyleText(HELEMENT element, const char* name) {
  std::wstring text;
  HTMLayoutGetStyleAttribute(
      element, name, [](LPCWSTR value, UINT length, LPVOID out) { static_cast<std::wstring*>(out)->assign(value, length); },
      &text);
  return text;
}

bool IsVisibleEnabled(HELEMENT element) {
  if (!element) return false;
  LPCWSTR value = nullptr;
  if (HTMLayoutGetAttributeByName(element, "disabled", &value) == HL_OK && value) return false;
  value = nullptr;
  if (HTMLayoutGetAttributeByName(element, "hidden", &value) == HL_OK && value) return false;
  std::wstring visibility = StyleText(element, "visibility");
  for (wchar_t& c : visibility) c = static_cast<wchar_t>(std::towlower(c));
  return visibility.empty() || visibility == L"visible";
}

void Click(HELEMENT element) {
  if (element) HTMLayoutPostEvent(element, BUTTON_CLICK, element, 0);
}

}  // namespace

BEGIN_MESSAGE_MAP(SetupWnd, PxHtm_Dialog)
{WM_NCHITTEST, 0, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM l) -> LRESULT {
   return static_cast<ThisClass*>(t)->OnNcHitTest(GET_X_LPARAM(l), GET_Y_LPARAM(l));
 }},
{plx::mervik::kSetupShowPage, 0, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM) -> LRESULT {
   return static_cast<ThisClass*>(t)->OnShowPage(w);
 }},
{plx::mervik::kSetupLogViewer, 0, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM) -> LRESULT {
   return static_cast<ThisClass*>(t)->OnLogViewer(w);
 }},
{plx::mervik::kSetupMessageBox, 0, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {
   return static_cast<ThisClass*>(t)->OnMessageBox(w, l);
 }},
{plx::mervik::kSetupConsent, 0, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {
   return static_cast<ThisClass*>(t)->OnConsent(w, l);
 }},
{plx::mervik::kSetupBroadcast, 0, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM) -> LRESULT {
   return static_cast<ThisClass*>(t)->OnBroadcast(w);
 }},
END_MESSAGE_MAP()

LRESULT SetupWnd::OnCloseRequest() {
  if (CurrentPage() == plx::mervik::kPageProgress) return plx::mervik::kCloseRefused;
  page_answer_ = plx::mervik::kGuiCancel;
  ReportGuiEvent(kGuiEventWindowClosed);
  LocalStorage* storage = plx::mervik::SharedSetupData();
  if (storage && storage->notify) storage->notify->SgnStoreOptions(storage);
  SetEvent(page_answer_event_);
  if (modal_dialog_) ::SendMessageW(modal_dialog_, WM_KEYDOWN, VK_ESCAPE, 0);
  return plx::mervik::kCloseDone;
}

LRESULT SetupWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
    case WM_INITDIALOG:  // a dialog's object may first see this one: the filter must precede the first showing
      AllowThroughMessageFilter(m_hWnd, TaskbarButtonCreatedMessage());
      Layout(true);
      break;
    case WM_DESTROY:
      // The application's thread ends with its window. The dialog still sees the message: the HTML engine
      // frees the window's view on it.
      PostQuitMessage(0);
      PxHtm_Dialog::WindowProc(message, wparam, lparam);
      return 0;
    case WM_SETFOCUS: SetMark(GetElementById(L"body"), "lost_focus", false); break;
    case WM_KILLFOCUS: SetMark(GetElementById(L"body"), "lost_focus", true); break;
    case WM_DISPLAYCHANGE:
      Layout(true);
      ::PostMessageW(m_hWnd, plx::mervik::kSetupShowPage, static_cast<WPARAM>(CurrentPage()), 0);
      break;
    case WM_KEYDOWN:
      // Both keys belong to the caption's buttons; the dialog's own Esc would end the window.
      if (wparam == VK_ESCAPE) {
        if (HELEMENT close = GetElementById(L"close"); IsVisibleEnabled(close)) Click(close);
        // The page still sees the key (its access-key hints hide on it), but not the dialog's own Esc.
        BOOL handled = FALSE;
        HTMLayoutProcND(m_hWnd, message, wparam, lparam, &handled);
        return 0;
      }
      if (wparam == VK_F1) {
        Click(GetElementById(L"help"));
        return 0;
      }
      break;
    case WM_PX_SEQUENCE_STEP: {
      if (lparam < 0 || lparam > std::numeric_limits<int>::max()) {
        // No exception leaves a window procedure: a sequence id out of range is logged and answered 0.
        plx::log::Error(kSite, "WindowProc: command sequence id {} is out of range", static_cast<long long>(lparam));
        return 0;
      }
      PxApp* app = PxApp::Current();
      if (PxHtm_Command* command = app ? app->NextStep(static_cast<int>(lparam)) : nullptr)
        command->Execute(reinterpret_cast<HWND>(wparam));
      return 1;
    }
    case plx::mervik::kSetupCloseRequest: return OnCloseRequest();
    case plx::mervik::kSetupClose: {
      SetupApp* app = SetupApp::Current();
      return app ? app->ExitInstance() : 0;
    }
    default: break;
  }

  if (message == TaskbarButtonCreatedMessage()) {
    if (taskbar_list_) taskbar_list_->Release();
    taskbar_list_ = nullptr;
    void* list = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_ALL, IID_ITaskbarList3, &list)))
      taskbar_list_ = static_cast<ITaskbarList3*>(list);
  }
  // A click on the notification-area icon: the icon goes and the progress page shows the window or toaster.
  if (message == setup_tray::kCallbackMessage && wparam == setup_tray::kIconId && lparam == WM_LBUTTONDOWN &&
      setup_tray::Exists()) {
    setup_tray::Remove();
    PostMessageW(m_hWnd, plx::mervik::kSetupBroadcast, setup_tray::kShowProgressCode, 0);
  }
  return PxHtm_Dialog::WindowProc(message, wparam, lparam);
}
