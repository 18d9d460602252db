// Framework dialogs: the template from the resource handle, modal and modeless creation, the modal loop, and
// the dialog's default handlers.
#include "platform/mfc/cdialog.h"

#include "platform/gui/detail/window_desktop_link.h"
#include "platform/gui/detail/window_table.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

namespace {

constexpr UINT k_key_first = 0x0100;  // WM_KEYDOWN
constexpr UINT k_key_last = 0x0109;   // WM_UNICHAR

// The top-level window of `window`, or null.
HWND top_level(HWND window) {
  while (window && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) window = GetParent(window);
  return window;
}

// The application's main window as the owner of a dialog without one, unless it lies on another desktop than
// the calling thread's (a window cannot be owned across desktops).
HWND main_window_owner(const CWnd* dialog) {
  CWnd* main = AfxGetMainWnd();
  const HWND owner = main && main != dialog ? top_level(main->m_hWnd) : nullptr;
  const std::optional<plx::platform::detail::created_window> w = plx::platform::detail::find_created_window(owner);
  return w && w->desktop == plx::platform::detail::current_thread_desktop() ? owner : nullptr;
}

}  // namespace

CDialog::CDialog() = default;

CDialog::CDialog(UINT template_id, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCEW(template_id)), m_nIDHelp(template_id), m_pParentWnd(parent) {}

CDialog::CDialog(LPCWSTR template_name, CWnd* parent) : m_lpszTemplateName(template_name), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

LPCDLGTEMPLATEW CDialog::find_template(LPCWSTR name, HINSTANCE& instance) {
  instance = AfxGetResourceHandle();
  if (!name) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const HRSRC resource = FindResourceW(instance, name, RT_DIALOG);
  if (!resource) return nullptr;
  const HGLOBAL loaded = LoadResource(instance, resource);
  const auto* data = static_cast<LPCDLGTEMPLATEW>(loaded ? LockResource(loaded) : nullptr);
  if (!data) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return data;
}

BOOL CDialog::create_indirect(LPCDLGTEMPLATEW dialog_template, HWND owner, HINSTANCE instance) {
  CWnd* const outer = hook_creation();
  const HWND dialog = CreateDialogIndirectParamW(instance, dialog_template, owner, &CDialog::dialog_procedure, 0);
  const bool attached = unhook_creation(this, outer);
  if (!dialog) {
    if (attached) end_failed_creation(this);
    return FALSE;
  }
  if (!attached) attach_created(dialog);  // a procedure that never ran: subclassed now
  return TRUE;
}

INT_PTR CALLBACK CDialog::dialog_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  CWnd* wnd = FromHandlePermanent(dialog);
  if (!wnd) {
    wnd = take_pending_creation();
    if (!wnd) return FALSE;
    // From here every message goes through the object's WindowProc, and its default to the dialog manager,
    // which calls this procedure again for what it leaves.
    wnd->attach_created(dialog);
    return message == WM_INITDIALOG ? AfxCallWndProc(wnd, dialog, message, wparam, lparam) : FALSE;
  }
  if (message != WM_INITDIALOG) return FALSE;
  auto* const framework_dialog = dynamic_cast<CDialog*>(wnd);
  return framework_dialog ? framework_dialog->OnInitDialog() : TRUE;
}

INT_PTR CDialog::DoModal() {
  HINSTANCE instance = nullptr;
  const LPCDLGTEMPLATEW dialog_template = find_template(m_lpszTemplateName, instance);
  if (!dialog_template) return -1;
  HWND owner = top_level(m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr);
  if (!owner) owner = main_window_owner(this);
  // The owner takes no input while its dialog is open.
  const bool disabled_owner = owner && ::IsWindowEnabled(owner) && ::EnableWindow(owner, FALSE) == FALSE;
  modal_result_ = -1;
  continue_modal_ = true;  // an EndDialog inside OnInitDialog ends the dialog before its loop
  if (create_indirect(dialog_template, owner, instance)) {
    if (continue_modal_) RunModalLoop();
  } else {
    modal_result_ = -1;
  }
  continue_modal_ = false;
  const INT_PTR result = modal_result_;
  const HWND window = m_hWnd;
  if (window) {
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (disabled_owner && IsWindow(owner)) ::EnableWindow(owner, TRUE);
  if (owner && IsWindow(owner) && GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId()) {
    SetActiveWindow(owner);
  }
  if (window) ::DestroyWindow(window);  // the object may be gone after this
  return result;
}

INT_PTR CDialog::RunModalLoop() {
  if (!(GetStyle() & static_cast<DWORD>(WS_VISIBLE))) ShowWindow(SW_SHOWNORMAL);
  MSG msg{};
  while (continue_modal_ && m_hWnd) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop outside
      continue_modal_ = false;
      modal_result_ = -1;
      break;
    }
    if (!AfxPreTranslateMessage(&msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return modal_result_;
}

BOOL CDialog::Create(UINT template_id, CWnd* parent) {
  return Create(template_id ? MAKEINTRESOURCEW(template_id) : m_lpszTemplateName, parent);
}

BOOL CDialog::Create(LPCWSTR template_name, CWnd* parent) {
  if (template_name) m_lpszTemplateName = template_name;
  if (parent) m_pParentWnd = parent;
  HINSTANCE instance = nullptr;
  const LPCDLGTEMPLATEW dialog_template = find_template(m_lpszTemplateName, instance);
  if (!dialog_template) return FALSE;
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!owner) owner = main_window_owner(this);
  return create_indirect(dialog_template, owner, instance);
}

void CDialog::EndDialog(int result) {
  modal_result_ = result;
  continue_modal_ = false;
  if (m_hWnd) ::EndDialog(m_hWnd, result);  // also wakes the loop when it waits inside a sent message
}

BOOL CDialog::OnInitDialog() { return TRUE; }

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (msg->message < k_key_first || msg->message > k_key_last || !m_hWnd) return FALSE;
  if (msg->hwnd != m_hWnd && !IsChild(m_hWnd, msg->hwnd)) return FALSE;
  return IsDialogMessageW(m_hWnd, msg);
}
