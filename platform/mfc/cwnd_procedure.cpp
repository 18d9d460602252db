// Framework windows: creation and attachment, the handle map, the window procedure and the message maps'
// dispatch, the end of a window, and the walk of PreTranslateMessage up the window tree.
#include <mutex>
#include <unordered_map>

#include "platform/mfc/cwnd.h"
#include "platform/mfc/detail/window_class.h"

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

namespace {

struct handle_map {
  std::mutex lock;
  std::unordered_map<HWND, CWnd*> windows;
};

// The module's own object, freed when the module that links this library is unloaded.
handle_map& the_map() {
  static handle_map map;
  return map;
}

void map_window(HWND window, CWnd* wnd) {
  handle_map& m = the_map();
  std::lock_guard<std::mutex> guard(m.lock);
  m.windows[window] = wnd;
}

void unmap_window(HWND window, const CWnd* wnd) {
  handle_map& m = the_map();
  std::lock_guard<std::mutex> guard(m.lock);
  const auto it = m.windows.find(window);
  if (it != m.windows.end() && it->second == wnd) m.windows.erase(it);
}

// Drops `wnd`'s entry when one is left; true when there was one. Compares the pointer only: an object that
// deleted itself is never read.
bool unmap_object(const CWnd* wnd) {
  handle_map& m = the_map();
  std::lock_guard<std::mutex> guard(m.lock);
  for (auto it = m.windows.begin(); it != m.windows.end(); ++it) {
    if (it->second == wnd) {
      m.windows.erase(it);
      return true;
    }
  }
  return false;
}

thread_local CWnd* pending_creation = nullptr;
thread_local MSG current_message{};

}  // namespace

// --- message maps ---------------------------------------------------------------------------------------

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, WPARAM wparam) const {
  const UINT id = LOWORD(static_cast<DWORD_PTR>(wparam));
  const UINT code = HIWORD(static_cast<DWORD_PTR>(wparam));
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      if (e->nMessage != message) continue;
      if (message != WM_COMMAND || (e->nCode == code && e->nID <= id && id <= e->nLastID)) return e;
    }
  }
  return nullptr;
}

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_NCDESTROY()
END_MESSAGE_MAP()

// --- the handle map and attachment -------------------------------------------------------------------------

const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

CWnd::CWnd() = default;

CWnd::CWnd(HWND handle) : m_hWnd(handle) {}

CWnd::~CWnd() {
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
    // An object that goes while its window lives takes the window along (its own thread only can).
    if (IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    if (m_hWnd) unmap_window(m_hWnd, this);
  }
  if (pending_creation == this) pending_creation = nullptr;
}

CWnd* CWnd::FromHandlePermanent(HWND window) {
  if (!window) return nullptr;
  handle_map& m = the_map();
  std::lock_guard<std::mutex> guard(m.lock);
  const auto it = m.windows.find(window);
  return it == m.windows.end() ? nullptr : it->second;
}

void CWnd::attach_created(HWND window) {
  m_hWnd = window;
  map_window(window, this);
  const auto procedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
  if (procedure != AfxWndProc) {
    m_pfnSuper = procedure;
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc));
  }
}

CWnd* CWnd::hook_creation() {
  CWnd* outer = pending_creation;
  pending_creation = this;
  return outer;
}

bool CWnd::unhook_creation(const CWnd* wnd, CWnd* outer) {
  const bool attached = pending_creation != wnd;
  pending_creation = outer;
  return attached;
}

void CWnd::end_failed_creation(CWnd* wnd) {
  // A window refused at WM_NCCREATE goes without WM_NCDESTROY: the object is still mapped and ends here.
  // One that got WM_NCDESTROY was detached then (and may be deleted): nothing is left to do.
  if (!unmap_object(wnd)) return;
  wnd->m_hWnd = nullptr;
  wnd->m_pfnSuper = nullptr;
  wnd->PostNcDestroy();
}

CWnd* CWnd::take_pending_creation() {
  CWnd* wnd = pending_creation;
  pending_creation = nullptr;
  return wnd;
}

// --- creation ----------------------------------------------------------------------------------------------

BOOL CWnd::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!cs.lpszClass) {
    cs.lpszClass = plx::mfc::detail::framework_window_class();
    if (!cs.lpszClass) return FALSE;
  }
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU id_or_menu, LPVOID param) {
  CREATESTRUCTW cs{};
  cs.dwExStyle = ex_style;
  cs.lpszClass = class_name;
  cs.lpszName = window_name;
  cs.style = static_cast<LONG>(style);
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.hwndParent = parent;
  cs.hMenu = id_or_menu;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = param;
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  CWnd* const outer = hook_creation();
  const HWND window = CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x,
                                      cs.y, cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // From here the object may be gone (deleted in PostNcDestroy of a failed creation): only its address is used
  // until the window is known to exist.
  if (!unhook_creation(this, outer)) {
    if (window) {
      attach_created(window);  // another class's window: subclassed now that it exists
    } else {
      PostNcDestroy();  // the window never reached the object
      return FALSE;
    }
  } else if (!window) {
    end_failed_creation(this);
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param) {
  return CreateEx(ex_style, class_name, window_name, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::Create(LPCWSTR class_name, LPCWSTR window_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  LPVOID context) {
  return CreateEx(0, class_name, window_name, style | static_cast<DWORD>(WS_CHILD), rect, parent, id, context);
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

// --- the procedure -----------------------------------------------------------------------------------------

LRESULT CALLBACK AfxWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  CWnd* wnd = CWnd::FromHandlePermanent(window);
  if (!wnd) {
    wnd = CWnd::take_pending_creation();
    if (!wnd) return DefWindowProcW(window, message, wparam, lparam);
    wnd->attach_created(window);
  }
  return AfxCallWndProc(wnd, window, message, wparam, lparam);
}

LRESULT AfxCallWndProc(CWnd* wnd, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const MSG saved = current_message;
  current_message = MSG{window, message, wparam, lparam, 0, {0, 0}};
  const LRESULT result = wnd->WindowProc(message, wparam, lparam);  // `wnd` may be gone after WM_NCDESTROY
  current_message = saved;
  return result;
}

const MSG* AfxGetCurrentMessage() { return &current_message; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wparam, lparam, &result)) result = DefWindowProc(message, wparam, lparam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, wparam);
  if (!entry) return FALSE;
  const LRESULT answer = entry->pfn(this, wparam, lparam);
  if (result) *result = answer;
  return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (m_pfnSuper) return CallWindowProcW(m_pfnSuper, m_hWnd, message, wparam, lparam);
  return DefWindowProcW(m_hWnd, message, wparam, lparam);
}

LRESULT CWnd::Default() {
  const MSG& m = current_message;
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

void CWnd::OnNcDestroy() {
  // The thread's main window going ends the thread's loop.
  if (CWinThread* thread = AfxGetThread()) {
    if (thread->m_pMainWnd == this) {
      thread->m_pMainWnd = nullptr;
      PostQuitMessage(0);
    }
  }
  Default();
  if (m_pfnSuper) {
    SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
  }
  unmap_window(m_hWnd, this);
  m_hWnd = nullptr;
  PostNcDestroy();  // may delete the object
}

void CWnd::PostNcDestroy() {}

LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }

// --- PreTranslateMessage -----------------------------------------------------------------------------------

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
  for (HWND window = msg->hwnd; window; window = ::GetParent(window)) {
    if (CWnd* wnd = FromHandlePermanent(window)) {
      if (wnd->PreTranslateMessage(msg)) return TRUE;
    }
    if (window == stop) break;
  }
  return FALSE;
}

CWnd* CWnd::GetParent() const { return FromHandlePermanent(::GetParent(m_hWnd)); }

CWnd* CWnd::GetTopLevelParent() const {
  HWND top = m_hWnd;
  while (top && (GetWindowLongW(top, GWL_STYLE) & WS_CHILD)) top = ::GetParent(top);
  return FromHandlePermanent(top);
}
