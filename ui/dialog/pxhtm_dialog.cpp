#include "ui/dialog/pxhtm_dialog.h"

// Placeholder bodies while the dialog's window, sizing and input are built; the commands, validation and
// persistence are defined in ui/dialog/commands/.

BEGIN_MESSAGE_MAP(PxHtm_Dialog, CDialog)
ON_WM_SIZE()
ON_WM_MOVE()
ON_WM_GETMINMAXINFO()
ON_WM_NCHITTEST()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

PxHtm_Dialog::PxHtm_Dialog(UINT flags, HWND parent, std::shared_ptr<PxHostServices> host_services)
    : CDialog(kTemplateId), PxHtm_Base(std::move(host_services)), m_StyleFlags(flags), m_Parent(parent) {
  if (flags & kResizable) m_SizeFlags = 0x3F;
}

PxHtm_Dialog::~PxHtm_Dialog() = default;

INT_PTR PxHtm_Dialog::ShowModalWithParams(const std::wstring&, bool, const std::wstring&, const std::wstring&,
                                          const std::wstring&) { return -1; }
INT_PTR PxHtm_Dialog::ShowModalHtml(const BYTE*, UINT) { return -1; }
INT_PTR PxHtm_Dialog::ShowModalWithValues(const std::wstring&, const std::map<std::wstring, std::wstring>&) { return -1; }
INT_PTR PxHtm_Dialog::ShowModalPage(const std::wstring&) { return -1; }
BOOL PxHtm_Dialog::CreateModeless(const std::wstring&, UINT) { return FALSE; }
BOOL PxHtm_Dialog::CreateModelessWithValues(const std::wstring&, const std::map<std::wstring, std::wstring>&) {
  return FALSE;
}
void PxHtm_Dialog::ApplyRegion() {}
void PxHtm_Dialog::AdjustWindowSize(int) {}
void PxHtm_Dialog::CloseByKey() { OnCancel(); }
void PxHtm_Dialog::SetInactiveMark(bool) {}
HWND PxHtm_Dialog::GetHwnd() { return m_hWnd; }
LRESULT PxHtm_Dialog::OnDocumentComplete(UINT root_uid) { return PxHtm_Base::OnDocumentComplete(root_uid); }
BOOL PxHtm_Dialog::OnInitDialog() { return CDialog::OnInitDialog(); }
BOOL PxHtm_Dialog::PreCreateWindow(CREATESTRUCTW& cs) { return CDialog::PreCreateWindow(cs); }
BOOL PxHtm_Dialog::PreTranslateMessage(MSG* msg) { return CDialog::PreTranslateMessage(msg); }
LRESULT PxHtm_Dialog::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  return CDialog::WindowProc(message, wparam, lparam);
}
void PxHtm_Dialog::OnSize(UINT, int, int) {}
void PxHtm_Dialog::OnMove(int, int) {}
void PxHtm_Dialog::OnGetMinMaxInfo(MINMAXINFO*) {}
LRESULT PxHtm_Dialog::OnNcHitTest(CPoint point) { return CDialog::OnNcHitTest(point); }
void PxHtm_Dialog::OnKeyDown(UINT, UINT, UINT) {}
std::wstring PxHtm_Dialog::ShortPageName() const { return m_DialogPageName.substr(m_DialogPageName.size() < 8 ? m_DialogPageName.size() : 8); }
void PxHtm_Dialog::AttachPage() {}
LRESULT PxHtm_Dialog::RunElementCommand(WPARAM, LPARAM) { return 0; }
LRESULT PxHtm_Dialog::HitTest(CPoint) { return -1; }
LRESULT PxHtm_Dialog::OnUnhandledReturn() { return 0; }
void PxHtm_Dialog::OnActivate(WPARAM) {}
void PxHtm_Dialog::ClearAccessKeyHints() {}
UINT PxHtm_Dialog::MaskedStyle(UINT style_flags) const { return style_flags; }
HWND PxHtm_Dialog::HostWindow() { return m_hWnd; }
