// Framework dialogs. A CDialog names its template (a resource id or name) and its parent. DoModal reads the
// template from the module state's resource handle (RT_DIALOG), disables the owner (the parent's top-level
// window, else the thread's main window when it lies on the calling thread's desktop), makes the dialog and
// runs the framework's modal loop, in which each message goes through PreTranslateMessage (a dialog hands
// keyboard messages to IsDialogMessageW) until EndDialog; then the owner is enabled and activated again, the
// dialog destroyed and EndDialog's value
// returned; −1 when the template is missing or the dialog cannot be made. WM_QUIT ends the loop (−1) and is
// posted again for the loop outside. Create makes the dialog modeless (the object stays allocated once its
// window is gone; its owner deletes it, or PostNcDestroy does).
//
// WM_INITDIALOG reaches OnInitDialog, WM_COMMAND IDOK and IDCANCEL reach OnOK and OnCancel, which end the
// dialog with IDOK and IDCANCEL; Enter and Esc give those commands through the dialog manager.
//
// Thread safety: a dialog and its object belong to the thread that made them.
#pragma once

#include "platform/mfc/cwnd.h"

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  CDialog();
  explicit CDialog(UINT template_id, CWnd* parent = nullptr);
  explicit CDialog(LPCWSTR template_name, CWnd* parent = nullptr);
  ~CDialog() override;

  virtual INT_PTR DoModal();
  // Modeless, from the template `template_id` (0: the constructor's); FALSE when it cannot be made.
  virtual BOOL Create(UINT template_id, CWnd* parent = nullptr);
  virtual BOOL Create(LPCWSTR template_name, CWnd* parent = nullptr);
  // Ends the dialog with `result`: its modal loop returns once the current message is done.
  void EndDialog(int result);

  virtual BOOL OnInitDialog();
  BOOL PreTranslateMessage(MSG* msg) override;

  LPCWSTR m_lpszTemplateName = nullptr;
  UINT m_nIDHelp = 0;
  CWnd* m_pParentWnd = nullptr;

 protected:
  virtual void OnOK();
  virtual void OnCancel();
  // The framework's modal loop over this dialog; the EndDialog value, −1 after WM_QUIT.
  INT_PTR RunModalLoop();
  BOOL ContinueModal() const { return continue_modal_; }

  // The dialog manager's procedure of framework dialogs: OnInitDialog for WM_INITDIALOG.
  static INT_PTR CALLBACK dialog_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

  DECLARE_MESSAGE_MAP()

 private:
  using CWnd::Create;  // a dialog is made from its template, never as a plain child window
  // The window made from the template (modal: hidden until the loop shows it); FALSE with the last error.
  BOOL create_indirect(LPCDLGTEMPLATEW dialog_template, HWND owner, HINSTANCE instance);
  // The template `name` from the resource handle; null with the last error set.
  static LPCDLGTEMPLATEW find_template(LPCWSTR name, HINSTANCE& instance);

  INT_PTR modal_result_ = -1;
  bool continue_modal_ = false;
};
