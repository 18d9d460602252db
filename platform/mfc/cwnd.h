// Framework windows. A CWnd is attached to its window while CreateEx makes it: PreCreateWindow may change
// the CREATESTRUCTW first (a null class becomes the framework's window class, whose procedure is
// AfxWndProc); a window of the framework's class meets its object from its first message, one of another
// class is subclassed as soon as CreateWindowExW returns (its creation messages reach only its own
// procedure). Every message then goes to the virtual WindowProc, which hands it to the message maps
// (message_maps.h) and what no entry takes to DefWindowProc (the procedure the window had before, else
// DefWindowProcW). WM_NCDESTROY (CWnd's map) ends the thread's main window (WM_QUIT is posted when it is the
// thread's main window), runs the default, detaches the object and then calls PostNcDestroy, where an object
// may delete itself. The map from handles to objects is the process's; FromHandlePermanent looks in it.
//
// Thread safety: a window and its object belong to the thread that made them; the handle map may be read
// from any thread. SendMessage and PostMessage may be called from anywhere, as their functions may.
#pragma once

#include "platform/mfc/message_maps.h"
#include "platform/mfc/win_threads.h"

// Sent to a framework view after it is made (the framework's private message).
constexpr UINT WM_INITIALUPDATE = 0x0364;

class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)

 public:
  CWnd();
  // An object naming a handle that is not its own (the z-order places below); never in the map.
  explicit CWnd(HWND handle);
  ~CWnd() override;

  static CWnd* FromHandlePermanent(HWND window);

  virtual BOOL CreateEx(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
                        int width, int height, HWND parent, HMENU id_or_menu, LPVOID param = nullptr);
  BOOL CreateEx(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, const RECT& rect,
                CWnd* parent, UINT id, LPVOID param = nullptr);
  // A child window (WS_CHILD added) of `parent` with control id `id`.
  virtual BOOL Create(LPCWSTR class_name, LPCWSTR window_name, DWORD style, const RECT& rect, CWnd* parent,
                      UINT id, LPVOID context = nullptr);
  virtual BOOL DestroyWindow();

  virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Calls PreTranslateMessage of every framework window from msg->hwnd up through its parents, stopping
  // after `stop`; TRUE once one of them took the message.
  static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);

  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return GetSafeHwnd(); }
  CWnd* GetParent() const;
  CWnd* GetTopLevelParent() const;

  BOOL ShowWindow(int show_command);
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
  BOOL SetWindowPos(const CWnd* insert_after, int x, int y, int cx, int cy, UINT flags);
  // Over the owner (a child: in its parent's client area) when the owner is visible and not minimised, else
  // over the work area of the window's monitor, and kept inside that work area (a child: its parent's client
  // area).
  void CenterWindow(CWnd* alternate_owner = nullptr);
  // Styles changed: FALSE when nothing changes; with `flags`, SetWindowPos then frames it anew.
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
  int SetWindowRgn(HRGN region, BOOL redraw);
  void GetWindowRect(LPRECT rect) const;
  void GetClientRect(LPRECT rect) const;
  void SetWindowText(LPCWSTR text);
  BOOL SetForegroundWindow();
  BOOL GetWindowPlacement(WINDOWPLACEMENT* placement) const;
  BOOL IsIconic() const;
  BOOL IsWindowVisible() const;
  BOOL IsWindowEnabled() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  HICON SetIcon(HICON icon, BOOL big_icon);
  LRESULT SendMessage(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const;
  BOOL PostMessage(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const;
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC timer_proc = nullptr);
  BOOL KillTimer(UINT_PTR id);
  void Invalidate(BOOL erase = TRUE);
  void UpdateWindow();

  // The z-order places of SetWindowPos.
  static const CWnd wndTop;
  static const CWnd wndBottom;
  static const CWnd wndTopMost;
  static const CWnd wndNoTopMost;

  HWND m_hWnd = nullptr;

 protected:
  virtual LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam);
  // The message maps' part of WindowProc: TRUE with the handler's answer when an entry took the message.
  virtual BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam);
  virtual void PostNcDestroy();
  // The message being handled, to the default procedure.
  LRESULT Default();

  void OnNcDestroy();
  LRESULT OnNcHitTest(CPoint point);

  // Binds this object to `window` (map and, when its procedure is not AfxWndProc, subclassing).
  void attach_created(HWND window);
  // Arms the creation of this object's window on the calling thread; the next unknown window that reaches
  // AfxWndProc or the framework's dialog procedure there is this object's. Answers the creation it nests in.
  CWnd* hook_creation();
  // Disarms `wnd`'s and re-arms the outer one; false when the window never reached the framework. Static:
  // the object may have deleted itself meanwhile.
  static bool unhook_creation(const CWnd* wnd, CWnd* outer);
  // After a creation that failed once the object was attached: detaches it and calls PostNcDestroy unless
  // WM_NCDESTROY did (then `wnd` is not read: it may be gone).
  static void end_failed_creation(CWnd* wnd);
  // A window being made on this thread that is not attached yet; taken (cleared) by the call.
  static CWnd* take_pending_creation();

  WNDPROC m_pfnSuper = nullptr;

  friend class CDialog;  // attaches its dialogs through its own procedure
  friend LRESULT CALLBACK AfxWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  friend LRESULT AfxCallWndProc(CWnd* wnd, HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  DECLARE_MESSAGE_MAP()
};

// The procedure of framework windows: the message to its object's WindowProc (DefWindowProcW without one).
LRESULT CALLBACK AfxWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT AfxCallWndProc(CWnd* wnd, HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The message the calling thread's framework window handles now.
const MSG* AfxGetCurrentMessage();
