// The dialog's construction, show operations, initialisation and page completion.
#include "ui/dialog/pxhtm_dialog.h"

#include "platform/mfc/cwnd.h"
#include "ui/app/px_app.h"
#include "ui/dialog/dialog_elements.h"
#include "ui/environment/environment_checks.h"
#include "ui/hosted/pxhtm_wnd.h"
#include "ui/progress/mm_timer.h"
#include "ui/resources_urls/ui_language.h"

namespace {

constexpr wchar_t kWindowClass[] = L"PxHtm_Dialog";
constexpr wchar_t kPagePrefix[] = L"IDR_HTM_";
constexpr std::size_t kPagePrefixLength = 8;
// COLOR_WINDOW + 1: the window background as a class brush.
const HBRUSH kWindowBrush = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(5 + 1));

}  // namespace

BEGIN_MESSAGE_MAP(PxHtm_Dialog, CDialog)
ON_WM_SIZE()
ON_WM_MOVE()
ON_WM_GETMINMAXINFO()
ON_WM_NCHITTEST()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

PxHtm_Dialog::PxHtm_Dialog(UINT flags, HWND parent, std::shared_ptr<PxHostServices> host_services)
    : CDialog(kTemplateId),
      PxHtm_Base(std::move(host_services)),
      m_SizeFlags((flags & kResizable) ? 0x3F : 0x3C),
      m_StyleFlags(flags),
      m_Parent(parent) {
  if (parent) {
    parent_object_ = std::make_unique<CWnd>(parent);
    m_pParentWnd = parent_object_.get();
  }
  // Asked afresh for every dialog: a reader started since the last one changes the next dialog's frame.
  if (PxApp* app = PxApp::Current()) app->screen_reader_id = DetectScreenReader();
  m_StyleFlags = MaskedStyle(flags);
}

PxHtm_Dialog::~PxHtm_Dialog() = default;

UINT PxHtm_Dialog::MaskedStyle(UINT style_flags) const {
  PxApp* app = PxApp::Current();
  return app && app->IsScreenReaderActive() ? style_flags & ~kScreenReaderMask : style_flags;
}

INT_PTR PxHtm_Dialog::RunModal() {
  m_ShowState = 1;
  m_Modal = true;
  return DoModal();
}

BOOL PxHtm_Dialog::RunModeless() {
  m_ShowState = 2;
  m_Modal = false;
  return Create(kTemplateId, parent_object_.get());
}

INT_PTR PxHtm_Dialog::ShowModalWithParams(const std::wstring& page_name, bool collect, const std::wstring& param1,
                                          const std::wstring& param2, const std::wstring& context_id) {
  m_DialogPageName = page_name;
  m_CollectValues = collect;
  m_InitPageParam1 = param1;
  m_InitPageParam2 = param2;
  m_ContextId = context_id;
  return RunModal();
}

INT_PTR PxHtm_Dialog::ShowModalHtml(const BYTE* html, UINT length) {
  if (html) m_PreloadedPage.insert(m_PreloadedPage.end(), html, html + length);
  m_DialogPageName.clear();
  return RunModal();
}

INT_PTR PxHtm_Dialog::ShowModalWithValues(const std::wstring& page_name,
                                          const std::map<std::wstring, std::wstring>& values) {
  m_DialogPageName = page_name;
  ReplaceArgs(page_name, values);
  return RunModal();
}

INT_PTR PxHtm_Dialog::ShowModalPage(const std::wstring& page_name) {
  m_DialogPageName = page_name;
  return RunModal();
}

BOOL PxHtm_Dialog::CreateModeless(const std::wstring& page_name, UINT style_flags) {
  m_DialogPageName = page_name;
  m_StyleFlags = MaskedStyle(style_flags);
  return RunModeless();
}

BOOL PxHtm_Dialog::CreateModelessWithValues(const std::wstring& page_name,
                                            const std::map<std::wstring, std::wstring>& values) {
  m_DialogPageName = page_name;
  ReplaceArgs(page_name, values);
  m_StyleFlags = MaskedStyle(m_StyleFlags);
  return RunModeless();
}

void PxHtm_Dialog::CloseByKey() { OnCancel(); }

void PxHtm_Dialog::SetInactiveMark(bool inactive) {
  if (!(m_StyleFlags & kFrameless)) return;
  if (HELEMENT body = GetElementById(L"body")) HTMLayoutSetAttributeByName(body, "na", inactive ? L"" : nullptr);
}

HWND PxHtm_Dialog::GetHwnd() {
  PxHtm_Wnd* host = GetOwnedWindow();
  return host ? host->m_hWnd : m_hWnd;
}

std::wstring PxHtm_Dialog::ShortPageName() const {
  return m_DialogPageName.compare(0, kPagePrefixLength, kPagePrefix) == 0 ? m_DialogPageName.substr(kPagePrefixLength)
                                                                           : m_DialogPageName;
}

BOOL PxHtm_Dialog::PreCreateWindow(CREATESTRUCTW& cs) {
  const HINSTANCE instance = AfxGetInstanceHandle();
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  if (!GetClassInfoExW(instance, kWindowClass, &window_class)) {
    window_class = {};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = &AfxWndProc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = kWindowBrush;
    window_class.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&window_class)) return FALSE;
  }
  cs.lpszClass = kWindowClass;
  cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
  cs.style &= ~WS_BORDER;
  return CDialog::PreCreateWindow(cs);
}

void PxHtm_Dialog::AttachPage() {
  const bool child_host = !(m_StyleFlags & kFrameless);
  Attach(m_DialogPageName.empty() ? nullptr : m_DialogPageName.c_str(), nullptr, child_host,
         child_host ? m_hWnd : nullptr);
}

BOOL PxHtm_Dialog::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_StyleFlags & kResizable)
    ModifyStyle(0, WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  else
    ModifyStyle(WS_THICKFRAME, WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_MINIMIZEBOX);
  if (m_StyleFlags & kLayered) ModifyStyleEx(0, WS_EX_LAYERED);
  AttachPage();
  return TRUE;
}

bool PxHtm_Dialog::IsMainDocument(UINT root_uid) {
  HELEMENT completed = nullptr;
  HELEMENT parent = nullptr;
  return HTMLayoutGetElementByUID(GetHwnd(), root_uid, &completed) == HL_OK && completed &&
         HTMLayoutGetParentElement(completed, &parent) == HL_OK && !parent;
}

LRESULT PxHtm_Dialog::OnDocumentComplete(UINT root_uid) {
  const LRESULT result = PxHtm_Base::OnDocumentComplete(root_uid);
  if (!m_hWnd || !IsMainDocument(root_uid)) return result;
  AdjustWindowSize(-1);
  ReleaseCapture();
  ApplyRegion();
  if (PxHtm_Wnd* host = GetOwnedWindow()) {
    RECT client{};
    GetClientRect(&client);
    host->MoveWindow(&client);
  }
  HELEMENT title = GetElementById(L"title");
  LPCWSTR ids = nullptr;
  if (title && HTMLayoutGetAttributeByName(title, "IDS", &ids) == HL_OK && ids)
    SetWindowText(plx::ui::dialog::InnerText(title).c_str());
  if (!SetupHostedFlag) CMMTimer::Instance().Register(m_hWnd);
  if (PxApp* app = PxApp::Current(); app && app->IsTracked(L"dialog", m_DialogPageName))
    app->Log(0, L"dialog", m_DialogPageName, L"");
  return result;
}
