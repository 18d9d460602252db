// Module states of the application framework: what the framework knows of the module that runs it (its
// instance, the module whose resources it reads, its application object, the window class it registered)
// and, per thread, the thread object running there. Each module that links the framework carries its own copy
// of it and so its own static module state (AfxGetStaticModuleState); a thread's current module state is
// that one until a guard (AFX_MANAGE_STATE) puts another in its place for a scope.
//
// AfxWinInit records the module's instance (also as its resource handle) and hands the instance, command line
// and show command to the application object when there is one; AfxWinTerm ends the framework's window
// support for the module: its window class goes away (once no window of it is left).
//
// Thread safety: the current module state and the module thread state are the calling thread's own; the
// fields of a module state are written while no framework thread of it runs (AfxWinInit, the application's
// constructor, before AfxBeginThread) and read from any thread.
#pragma once

#include "platform/base/types.h"

class CWinApp;
class CWinThread;

// What a module state knows of one thread.
struct AFX_MODULE_THREAD_STATE {
  CWinThread* m_pCurrentWinThread = nullptr;
};

struct AFX_MODULE_STATE {
  HINSTANCE m_hCurrentInstanceHandle = nullptr;
  HINSTANCE m_hCurrentResourceHandle = nullptr;
  CWinApp* m_pCurrentWinApp = nullptr;
  // The framework's window class, once registered, and the instance it was registered for.
  bool m_bWndClassRegistered = false;
  HINSTANCE m_hWndClassInstance = nullptr;
};

// The calling thread's current module state.
AFX_MODULE_STATE* AfxGetModuleState();
// This module's own.
AFX_MODULE_STATE* AfxGetStaticModuleState();
// The current module state's record of the calling thread.
AFX_MODULE_THREAD_STATE* AfxGetModuleThreadState();

// Makes `state` the calling thread's current module state for the guard's scope.
class AFX_MAINTAIN_STATE2 {
 public:
  explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state);
  ~AFX_MAINTAIN_STATE2();
  AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
  AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

 private:
  AFX_MODULE_STATE* previous_;
};

#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 _ctlState(p)

HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE resource);
// The current module state's application object; null before one is made and after it is gone.
CWinApp* AfxGetApp();
// The framework thread running on the calling thread; null on a thread the framework did not start.
CWinThread* AfxGetThread();

BOOL AfxWinInit(HINSTANCE instance, HINSTANCE previous_instance, LPWSTR command_line, int show_command);
void AfxWinTerm();

namespace plx::mfc::detail {

// Makes `state` the calling thread's current module state (a framework thread starts in its creator's).
void set_module_state(AFX_MODULE_STATE* state);

}  // namespace plx::mfc::detail
