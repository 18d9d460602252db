// Framework threads and the application object. A CWinThread is made on the calling thread (from its runtime
// class by AfxBeginThread) and runs on a thread of its own: InitInstance (FALSE: ExitInstance, and the thread
// ends with its value), then Run, the message loop: OnIdle(0), OnIdle(1), ... while the queue is empty and
// OnIdle asks for more, each message through PreTranslateMessage (the target window and its parents up to
// the main window, then the main window for a window outside it) before it is translated and dispatched;
// WM_QUIT ends the loop with ExitInstance, whose value (by default WM_QUIT's wParam) is the thread's exit
// code. With m_bAutoDelete (set at construction) the object deletes itself when its thread ends; cleared, it
// outlives its thread and its owner deletes it (its destructor closes m_hThread).
//
// CWinApp is the module's application object (AfxGetApp) and a CWinThread: its thread is the GUI thread when
// AfxBeginThread starts it. AfxMessageBox shows a message box with the application's name (the module's file
// name without its extension when it has none of its own) as caption, owned by the thread's main window.
//
// Thread safety: AfxBeginThread and the object's construction run on the creating thread; everything else of
// a thread object runs on its own thread, except ResumeThread, the fields its creator reads once the thread
// has ended, and its deletion after that.
#pragma once

#include <string>

#include "platform/gui/dialogs/message_boxes.h"
#include "platform/mfc/message_maps.h"
#include "platform/mfc/module_states.h"

class CWnd;

class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)

 public:
  CWinThread();
  ~CWinThread() override;

  // Starts the object's thread (suspended with CREATE_SUSPENDED); FALSE when the thread cannot be made.
  BOOL CreateThread(DWORD create_flags = 0, UINT stack_size = 0, LPSECURITY_ATTRIBUTES attributes = nullptr);
  DWORD ResumeThread();
  DWORD SuspendThread();
  int GetThreadPriority();
  BOOL SetThreadPriority(int priority);
  CWnd* GetMainWnd();

  virtual BOOL InitInstance();
  virtual int Run();
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Takes the next message (waiting for one) and hands it on; FALSE for WM_QUIT.
  virtual BOOL PumpMessage();
  // TRUE asks for another call while the queue stays empty.
  virtual BOOL OnIdle(LONG count);
  virtual BOOL IsIdleMessage(MSG* msg);
  virtual int ExitInstance();
  // Deletes the object when m_bAutoDelete is set.
  virtual void Delete();

  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  BOOL m_bAutoDelete = TRUE;
  CWnd* m_pMainWnd = nullptr;
  MSG m_msgCur{};  // the message being handled

 private:
  static DWORD WINAPI thread_entry(LPVOID self);
  AFX_MODULE_STATE* module_state_ = nullptr;  // the creator's, in which the thread runs
  POINT last_mouse_{-1, -1};
};

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)

 public:
  explicit CWinApp(LPCWSTR app_name = nullptr);
  ~CWinApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  LPCWSTR m_pszAppName = nullptr;
  HINSTANCE m_hInstance = nullptr;
  LPWSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = 0;

 private:
  std::wstring app_name_;
};

// A thread object of `thread_class` (which must derive from CWinThread) made here, its thread started with
// `priority` and `stack_size`, suspended with CREATE_SUSPENDED in `create_flags`; null when the object or
// the thread cannot be made.
CWinThread* AfxBeginThread(CRuntimeClass* thread_class, int priority = THREAD_PRIORITY_NORMAL, UINT stack_size = 0,
                           DWORD create_flags = 0, LPSECURITY_ATTRIBUTES attributes = nullptr);
// The calling framework thread's main window, else the application's; null without either.
CWnd* AfxGetMainWnd();
// The message pump of a framework loop: PreTranslateMessage of the current thread object (or the walk up the
// window tree without one), then TranslateMessage and DispatchMessageW; FALSE for WM_QUIT.
BOOL AfxPumpMessage();
BOOL AfxPreTranslateMessage(MSG* msg);
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT help_id = 0);
// The framework needs nothing to host controls on this machine.
void AfxEnableControlContainer();
