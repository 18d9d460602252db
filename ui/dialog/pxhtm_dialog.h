// The HTML dialog: the window class of every HTML dialog, a framework dialog whose client area is a page of
// its embedded window core. Only what the dialog bar needs stands here yet: the construction with its flags,
// parent and host services, and the page name and parent the dialog keeps; the dialog's window, sizing,
// input, commands, validation and persistence complete this class in place.
//
// Threading: the GUI thread that makes it.
#pragma once

#include <memory>
#include <string>

#include "platform/mfc/afxwin.h"
#include "ui/window/pxhtm_base.h"

class PxHtm_Dialog : public CDialog, public PxHtm_Base {
 public:
  // The dialog template of every HTML dialog in the engine module's resources.
  static constexpr UINT kTemplateId = 104;

  PxHtm_Dialog(UINT flags, HWND parent, std::shared_ptr<PxHostServices> host_services);
  ~PxHtm_Dialog() override;

  // The page to attach: a resource name ("IDR_HTM_..."), a `res:` name, or empty.
  std::wstring m_DialogPageName;
  // The construction flags (frameless 0x01, resizable 0x02, rounded 0x20, layered 0x40, rectangular 0x80).
  UINT m_StyleFlags = 0;
  // The owner window, also the centring reference.
  HWND m_Parent = nullptr;
};
