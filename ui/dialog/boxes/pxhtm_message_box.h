// The framework's HTML message box: a countdown dialog on the page "IDR_HTM_MESSAGEBOX" that shows the
// standard button sets and icons of the system message box by its type, a title (a caption, or the part of
// the text before a tab) and the text as HTML, wrapped at 300 pixels when it is wider. ShowFrameworkMessageBox
// shows one modally and falls back to the system message box when the page is missing or the dialog fails.
//
// Threading: the GUI thread that shows it; one box lives for one ShowFrameworkMessageBox call.
#pragma once

#include <memory>
#include <string>

#include "ui/dialog/boxes/pxhtm_dlg_count_down.h"

class PxHtm_MessageBox : public PxHtm_DlgCountDown {
 public:
  // Frameless with a rectangular region, 60 seconds of countdown.
  static constexpr UINT kStyleFlags = 0x81;
  static constexpr UINT kCountDownSeconds = 60;
  // Texts wider than this wrap.
  static constexpr int kWrapWidth = 300;
  // The localized title used when neither a caption nor a tab gives one.
  static constexpr UINT kDefaultTitleId = 490;

  // `text` is inserted as HTML: callers escape what must not be markup.
  PxHtm_MessageBox(std::shared_ptr<PxHostServices> host_services, std::wstring text, UINT type,
                   UINT default_button, bool countdown_enabled, HWND parent);
  ~PxHtm_MessageBox() override;

  LRESULT OnDocumentComplete(UINT root_uid) override;

  // The button ids of a message-box type's low four bits, null-terminated; values above 6 show "ok" as MB_OK
  // does.
  static const char* const* ButtonsOfType(UINT type);

  // The MB_ flags of the system message box.
  UINT m_Type = 0;
  std::wstring m_Text;
  // Empty unless a derived class sets it.
  std::wstring m_Caption;
};

// Shows a framework message box modally and returns its standard result code (IDOK ...). `text` is a string,
// or a string id (a value up to 0xFFFF, as MAKEINTRESOURCE passes one) of the base resource module; an id
// without a string gives an empty text. A null parent means the desktop window.
int ShowFrameworkMessageBox(LPCWSTR text, UINT type, std::shared_ptr<PxHostServices> host_services,
                            UINT default_button, bool countdown_enabled, HWND parent);
