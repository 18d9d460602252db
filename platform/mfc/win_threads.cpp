// Framework threads: their start, message loop and end; the application object and its message box.
#include "platform/mfc/win_threads.h"

#include "platform/mfc/cwnd.h"

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {

constexpr UINT k_system_timer = 0x0118;  // the caret's blink timer: never a reason to go idle again

}  // namespace

CWinThread::CWinThread() = default;

CWinThread::~CWinThread() {
  AFX_MODULE_THREAD_STATE* state = AfxGetModuleThreadState();
  if (state->m_pCurrentWinThread == this) state->m_pCurrentWinThread = nullptr;
  if (m_hThread) CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD create_flags, UINT stack_size, LPSECURITY_ATTRIBUTES attributes) {
  module_state_ = AfxGetModuleState();
  m_hThread = ::CreateThread(attributes, stack_size, &CWinThread::thread_entry, this, create_flags | CREATE_SUSPENDED,
                             &m_nThreadID);
  if (!m_hThread) return FALSE;
  if (!(create_flags & CREATE_SUSPENDED)) ::ResumeThread(m_hThread);
  return TRUE;
}

DWORD WINAPI CWinThread::thread_entry(LPVOID self) {
  auto* thread = static_cast<CWinThread*>(self);
  plx::mfc::detail::set_module_state(thread->module_state_);
  AfxGetModuleThreadState()->m_pCurrentWinThread = thread;
  const int code = thread->InitInstance() ? thread->Run() : thread->ExitInstance();
  AfxGetModuleThreadState()->m_pCurrentWinThread = nullptr;
  thread->Delete();  // the object may be gone from here on
  return static_cast<DWORD>(code);
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }

DWORD CWinThread::SuspendThread() { return ::SuspendThread(m_hThread); }

int CWinThread::GetThreadPriority() { return ::GetThreadPriority(m_hThread); }

BOOL CWinThread::SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }

CWnd* CWinThread::GetMainWnd() { return m_pMainWnd; }

BOOL CWinThread::InitInstance() { return FALSE; }  // a thread class says what its thread does

int CWinThread::Run() {
  bool idle = true;
  LONG idle_count = 0;
  for (;;) {
    while (idle && !PeekMessageW(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(idle_count++)) idle = false;
    }
    do {
      if (!PumpMessage()) return ExitInstance();
      if (IsIdleMessage(&m_msgCur)) {
        idle = true;
        idle_count = 0;
      }
    } while (PeekMessageW(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE));
  }
}

BOOL CWinThread::PumpMessage() {
  const BOOL got = GetMessageW(&m_msgCur, nullptr, 0, 0);
  if (got <= 0) return FALSE;  // WM_QUIT; a failed wait ends the loop too rather than spin
  if (!AfxPreTranslateMessage(&m_msgCur)) {
    TranslateMessage(&m_msgCur);
    DispatchMessageW(&m_msgCur);
  }
  return TRUE;
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
  CWnd* main = AfxGetMainWnd();
  const HWND main_window = main ? main->m_hWnd : nullptr;
  if (CWnd::WalkPreTranslateTree(main_window, msg)) return TRUE;
  // A modeless window outside the main window still gives the main window its turn.
  if (main && main_window && msg->hwnd && msg->hwnd != main_window && !IsChild(main_window, msg->hwnd)) {
    return main->PreTranslateMessage(msg);
  }
  return FALSE;
}

BOOL CWinThread::OnIdle(LONG count) { return count < 0; }

BOOL CWinThread::IsIdleMessage(MSG* msg) {
  if (msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE) {
    // A mouse that did not move is no news.
    if (msg->pt.x == last_mouse_.x && msg->pt.y == last_mouse_.y) return FALSE;
    last_mouse_ = msg->pt;
    return TRUE;
  }
  return msg->message != WM_PAINT && msg->message != k_system_timer;
}

int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

void CWinThread::Delete() {
  if (m_bAutoDelete) delete this;
}

CWinApp::CWinApp(LPCWSTR app_name) {
  if (app_name) {
    app_name_ = app_name;
    m_pszAppName = app_name_.c_str();
  }
  AFX_MODULE_STATE* state = AfxGetModuleState();
  state->m_pCurrentWinApp = this;
  m_hInstance = state->m_hCurrentInstanceHandle;
}

CWinApp::~CWinApp() {
  AFX_MODULE_STATE* state = AfxGetModuleState();
  if (state->m_pCurrentWinApp == this) state->m_pCurrentWinApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return CWinThread::ExitInstance(); }

CWinThread* AfxBeginThread(CRuntimeClass* thread_class, int priority, UINT stack_size, DWORD create_flags,
                           LPSECURITY_ATTRIBUTES attributes) {
  if (!thread_class || !thread_class->IsDerivedFrom(RUNTIME_CLASS(CWinThread))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  CObject* made = thread_class->CreateObject();
  if (!made) return nullptr;
  auto* thread = static_cast<CWinThread*>(made);
  if (!thread->CreateThread(create_flags | CREATE_SUSPENDED, stack_size, attributes)) {
    delete thread;
    return nullptr;
  }
  thread->SetThreadPriority(priority);
  if (!(create_flags & CREATE_SUSPENDED)) thread->ResumeThread();
  return thread;
}

CWnd* AfxGetMainWnd() {
  if (CWinThread* thread = AfxGetThread()) return thread->GetMainWnd();
  CWinApp* app = AfxGetApp();
  return app ? app->GetMainWnd() : nullptr;
}

BOOL AfxPreTranslateMessage(MSG* msg) {
  if (CWinThread* thread = AfxGetThread()) return thread->PreTranslateMessage(msg);
  return CWnd::WalkPreTranslateTree(nullptr, msg);
}

BOOL AfxPumpMessage() {
  if (CWinThread* thread = AfxGetThread()) return thread->PumpMessage();
  MSG msg{};
  if (GetMessageW(&msg, nullptr, 0, 0) <= 0) return FALSE;
  if (!AfxPreTranslateMessage(&msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return TRUE;
}

int AfxMessageBox(LPCWSTR text, UINT type, UINT) {
  std::wstring caption;
  CWinApp* app = AfxGetApp();
  if (app && app->m_pszAppName) {
    caption = app->m_pszAppName;
  } else {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(AfxGetInstanceHandle(), path, MAX_PATH);
    caption.assign(path, n < MAX_PATH ? n : 0);
    const std::size_t slash = caption.find_last_of(L"\\/");
    if (slash != std::wstring::npos) caption.erase(0, slash + 1);
    const std::size_t dot = caption.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0) caption.erase(dot);
  }
  CWnd* main = AfxGetMainWnd();
  return MessageBoxW(main ? main->m_hWnd : nullptr, text, caption.c_str(), type);
}

void AfxEnableControlContainer() {}
