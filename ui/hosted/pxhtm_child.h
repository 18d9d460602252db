// A hosted child window: a page shown inside another page, in place of a `widget` element whose type is
// "PxHtm_Child". It is a plain framework child window with its own window core; the commands its page sends
// that its core does not take go on to its parent window. It enters the registry of live hosted windows
// (the key is its element's "p") and deletes itself once its window is destroyed.
//
// Threading: the GUI thread of its parent window.
#pragma once

#include <memory>
#include <string>

#include "platform/mfc/afxwin.h"
#include "ui/window/pxhtm_base.h"

class PxHtm_Child : public CWnd, public PxHtm_Base {
 public:
  explicit PxHtm_Child(std::shared_ptr<PxHostServices> host_services);
  ~PxHtm_Child() override;

  HWND GetHwnd() override;
  LRESULT OnDocumentComplete(UINT root_uid) override;

  // Makes the window (a 1x1 child of `parent` with control id `id`) and enters it in the registry of hosted
  // windows; false when the window cannot be made.
  bool CreateHosted(HWND parent, UINT id);
  // The key of the registry of hosted windows, empty before CreateHosted succeeds.
  const std::wstring& HostedKey() const { return hosted_key_; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  void PostNcDestroy() override;

 private:
  LRESULT OnElementCommand(UINT message, WPARAM wparam, LPARAM lparam);

  std::wstring hosted_key_;
  bool created_ = false;  // a window that failed to be made leaves the object to its maker
};
