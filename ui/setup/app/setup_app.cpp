// The setup application's life: its construction with the behaviour table, the start-up that makes the hidden
// main window and signals the host, and the exit that tears it down.
#include "ui/setup/app/setup_app.h"

#include <new>

#include "base/environment/os_version.h"
#include "base/log/front_end.h"
#include "engine/gui/gui_globals.h"
#include "offers/local_storage.h"
#include "platform/gui/common_controls.h"
#include "platform/gui/desktops/dwm_attributes.h"
#include "platform/htmlayout_sdk.h"
#include "platform/shell/shell_objects.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "ui/behaviors/access_keys.h"
#include "ui/behaviors/iacc_factory.h"
#include "ui/progress/progress_anim.h"
#include "ui/resources_urls/data_loader.h"
#include "ui/resources_urls/resource_module.h"
#include "ui/resources_urls/ui_language.h"
#include "ui/setup/pages/action/px_behav_action.h"
#include "ui/setup/pages/clear/px_behav_clear.h"
#include "ui/setup/pages/compatibility/px_behav_compatibility.h"
#include "ui/setup/pages/groups/px_behav_groups.h"
#include "ui/setup/pages/intro/px_behav_intro.h"
#include "ui/setup/pages/outro/px_behav_outro.h"
#include "ui/setup/pages/partner_offer/px_behav_partner.h"
#include "ui/setup/pages/popup_exchange/px_behav_popup_data_exchange.h"
#include "ui/setup/pages/progress/px_behav_progress.h"
#include "ui/setup/pages/px_behav_setup.h"
#include "ui/setup/pages/remote_offer/px_behav_remote_offer.h"
#include "ui/setup/pages/survey/px_behav_survey.h"
#include "ui/setup/pages/uninstall_progress/px_behav_uninstall_progress.h"
#include "ui/setup/window/setup_wnd.h"

// The application base carries no runtime class of its own: the chain goes on at the framework application.
IMPLEMENT_DYNCREATE(SetupApp, CWinApp)

namespace {

const plx::log::LogSite kSite("wizard", "3C9A6E41", __LINE__);

// Icon resource ids, looked up in the module that InitInstance makes the resource handle.
constexpr WORD kIconDefault = 106;
constexpr WORD kIconSisterBrand = 107;
constexpr WORD kIconEdition19 = 108;
constexpr WORD kIconEditions21And22 = 109;

// The brand's icon comes first; a module without a product identity is of no brand.
WORD WindowIconId(std::int32_t edition) {
  // Stays false when the brand lookup throws, so the edition then decides the icon.
  bool sister_brand = false;
  try {
    sister_brand = plx::branding::GetThisBrand() == plx::branding::Brand::xal;
  } catch (const std::exception&) {
  }
  if (sister_brand) return kIconSisterBrand;
  if (edition == 19) return kIconEdition19;
  if (edition == 21 || edition == 22) return kIconEditions21And22;
  return kIconDefault;
}

}  // namespace

SetupApp::SetupApp() : PxApp(plx::mervik::HtmlayoutPath()) {
  m_pMainWnd = nullptr;
  // The module state and the application both point at the engine's module. InitInstance builds on
  // this: m_hInstance becomes the resource handle and gives the path of the file loaded as the
  // dollar and base modules.
  const HINSTANCE engine = plx::mervik::SharedModuleInstance();
  AfxGetModuleState()->m_hCurrentInstanceHandle = engine;
  m_hInstance = engine;
  // Both events reset themselves and start unsignalled. A signal set before the other side waits
  // is kept until one wait takes it, so neither thread has to arrive first; a second wait would
  // need a second signal.
  start_event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ready_event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // The behaviours that exist, in the table's order (the framework's start-up, which would add its own, is
  // not run).
  AddBehaviour(std::make_unique<accesskeys>());
  // Ownership of each behaviour moves into AddBehaviour; this class keeps no pointer to them.
  AddBehaviour(std::make_unique<PxBehav_IAccFactory>());
  AddBehaviour(std::make_unique<htmlayout::form_ex>());
  AddBehaviour(std::make_unique<PxBehav_Setup>());
  AddBehaviour(std::make_unique<PxBehav_PopupDataExchange>());
  AddBehaviour(std::make_unique<PxBehav_ProgressAnim>());
  AddBehaviour(std::make_unique<PxBehav_Intro>());
  AddBehaviour(std::make_unique<PxBehav_Compatibility>());
  AddBehaviour(std::make_unique<PxBehav_Outro>());
  AddBehaviour(std::make_unique<PxBehav_Action>());
  AddBehaviour(std::make_unique<PxBehav_Progress>());
  AddBehaviour(std::make_unique<PxBehav_UninstallProgress>());
  AddBehaviour(std::make_unique<PxBehav_Groups>());
  AddBehaviour(std::make_unique<PxBehav_Clear>());
  AddBehaviour(std::make_unique<PxBehav_RemoteOffer>());
  AddBehaviour(std::make_unique<PxBehav_Survey>());
  AddBehaviour(std::make_unique<PxBehav_Google>());
  AddBehaviour(std::make_unique<PxBehav_Chrome>());
  AddBehaviour(std::make_unique<PxBehav_Gtoolbar>());
}

// The events are closed here and not in ExitInstance, because StartEvent and ReadyEvent hand out
// the raw handles for as long as the object lives.
SetupApp::~SetupApp() {
  if (start_event_) CloseHandle(start_event_);
  if (ready_event_) CloseHandle(ready_event_);
}

// Runs on the GUI thread and blocks without a time limit until the start event is set. Anything
// that reads the shared setup data has to stay below this wait.
BOOL SetupApp::InitInstance() {
  WaitForSingleObject(start_event_, INFINITE);

  // S_FALSE (COM already initialized on this thread) counts as success as well, and it too needs
  // its own CoUninitialize, which ExitInstance makes when the flag is set.
  com_initialized_ = SUCCEEDED(CoInitialize(nullptr));
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  InitCommonControls();
  LoadLibraryW(L"comdlg32.dll");  // stays loaded for the process's life
  AfxEnableControlContainer();

  AfxSetResourceHandle(m_hInstance);
  LocalStorage* storage = plx::mervik::SharedSetupData();
  if (storage) {
    // A language of 0 means none was chosen. The default is written back into the shared data, not
    // just into UiLanguageId, so later readers of `language` see the same value. Without shared
    // data UiLanguageId keeps its initial 1033.
    if (storage->language == 0) storage->language = 1033;
    UiLanguageId = storage->language;
  }
  SetupHostedFlag = true;

  wchar_t engine_path[MAX_PATH + 1] = {};
  if (GetModuleFileNameW(m_hInstance, engine_path, MAX_PATH) != 0) {
    // A path with a drive letter contains ":" and is therefore used as it stands. The same file is
    // loaded once for each holder, so each owns a reference of its own and can be reset
    // independently. A failure is logged there and start-up goes on.
    LoadResourceModule(DollarResourceModule(), engine_path);
    LoadResourceModule(BaseResourceModule(), engine_path);
  }
  // The engine library stays loaded for the process's life: its documents and sheets outlive any window.
  if (!EngineLibraryPath().empty())
    LoadLibraryExW(EngineLibraryPath().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ApplyMasterStyleSheet();

  SetupWnd* window = nullptr;
  try {
    // Two kinds of failure meet in the null check below: failed allocation returns null because of
    // std::nothrow, while an exception from the constructor is caught and leaves `window` null.
    window = new (std::nothrow) SetupWnd();
  } catch (const std::exception& error) {
    plx::log::Error(kSite, "The setup window cannot be constructed: {}", error.what());
  }
  if (!window) return FALSE;
  // Stored before the window is created, so that ExitInstance can still delete the object when
  // creation fails.
  main_window_ = window;
  m_pMainWnd = window;
  // A window that cannot be created is no window: the thread ends, which the host sees.
  if (!window->CreateModeless(L"IDR_HTM_MAIN_FRAME", SetupWnd::kCreateFlags) || !window->m_hWnd) {
    plx::log::Error(kSite, "The setup window cannot be created, error {}", GetLastError());
    return FALSE;
  }
  ShowWindow(window->m_hWnd, SW_HIDE);
  // Only the minimize bit is cleared; the other style bits are read back and kept.
  SetWindowLongW(window->m_hWnd, GWL_STYLE, GetWindowLongW(window->m_hWnd, GWL_STYLE) & ~WS_MINIMIZEBOX);
  target_window = window->m_hWnd;

  // The corner preference exists from Windows 11 (build 22000) on. It is only a matter of looks,
  // so the result is not checked.
  if (plx::environment::os_version::is_windows10_build_or_later(22000)) {
    const DWORD round = DWMWCP_ROUND;
    DwmSetWindowAttribute(window->m_hWnd, DWMWA_WINDOW_CORNER_PREFERENCE, &round, sizeof(round));
  }

  // Without shared data the edition is -1, which matches none of the special editions and leads to
  // the default icon unless the brand decides first.
  const WORD icon_id = WindowIconId(storage ? storage->edition : -1);
  // LoadIconW returns a shared icon, so it is not destroyed here or at exit. A missing icon leaves
  // the window without one and does not stop the start-up.
  if (HICON icon = LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(icon_id))) {
    SendMessageW(window->m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(window->m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }

  gui_thread_id = GetCurrentThreadId();
  toaster_manager_ = new SetupToasterManager;
  // Must stay last: the thread waiting for it may use the window, `target_window`, `gui_thread_id`
  // and the toaster manager as soon as it wakes. The failure returns above leave the event
  // unsignalled.
  SetEvent(ready_event_);
  return TRUE;
}

// Tears down in reverse dependency order: window, toaster manager, behaviours, resource modules,
// framework pointers, COM. Pointers and flags are cleared on the way, so a second call finds
// nothing of them left to release.
int SetupApp::ExitInstance() {
  if (main_window_) {
    // The window goes before PxApp::ExitInstance takes away the behaviours that its pages use.
    if (main_window_->m_hWnd) main_window_->DestroyWindow();
    delete main_window_;
    main_window_ = nullptr;
    m_pMainWnd = nullptr;
    target_window = nullptr;
  }
  delete toaster_manager_;
  toaster_manager_ = nullptr;
  PxApp::ExitInstance();  // the behaviours, then the framework's exit

  // Bytes found by a "res:" lookup point into these modules, so they are released only after the
  // window is gone.
  DollarResourceModule().Reset();
  BaseResourceModule().Reset();
  AFX_MODULE_STATE* state = AfxGetModuleState();
  // The framework state must not keep a pointer to an object about to be deleted; a pointer to
  // some other application is left alone.
  if (state->m_pCurrentWinApp == this) state->m_pCurrentWinApp = nullptr;
  AFX_MODULE_THREAD_STATE* thread_state = AfxGetModuleThreadState();
  if (thread_state->m_pCurrentWinThread == this) thread_state->m_pCurrentWinThread = nullptr;
  // Comes last, after the objects that may hold COM interfaces, and clears the flag so that the
  // call stays paired with the one CoInitialize.
  if (com_initialized_) CoUninitialize();
  com_initialized_ = false;
  return 0;
}

SetupToasterManager* SetupApp::GetToasterManager() { return toaster_manager_; }

// A window object without a handle, as after a failed creation, counts as no window.
plx::mervik::ISetupWindowState* SetupApp::SetupWindow() {
  return main_window_ && main_window_->m_hWnd ? main_window_ : nullptr;
}

// The cast also turns a null or an application of another type into null, and then the framework's
// current application is tried.
SetupApp* SetupApp::Current() {
  if (auto* app = dynamic_cast<SetupApp*>(plx::mervik::GuiApplication())) return app;
  return dynamic_cast<SetupApp*>(AfxGetApp());
}
