// The owned window: a plain framework child window that a window core creates (Attach with the own-window
// flag) to carry its page when the embedding window does not show the page itself. It passes Tab, Alt+F4,
// element commands and the application's messages up to its parent and serves accessibility requests through
// its core.
//
// Threading: the GUI thread of its core.
#pragma once

#include "platform/mfc/afxwin.h"

class PxHtm_Base;

class PxHtm_Wnd : public CWnd {
 public:
  explicit PxHtm_Wnd(PxHtm_Base* core) : core_(core) {}

  // Set by the first WM_GETOBJECT for the client area; read and cleared by the core's accessibility refresh.
  bool m_AccessibleObjectRequested = false;
  // Set when the core's main document completes.
  bool m_PageComplete = false;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  PxHtm_Base* core_;
};
