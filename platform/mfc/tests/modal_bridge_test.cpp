// A modal dialog inside a sent message, made by the framework: an application started suspended with
// AfxBeginThread shows its main window's page through CDialog::DoModal inside the handler of a message the
// engine's thread sent; the sender stays blocked while the dialog's loop runs, with the owner disabled, until
// Esc ends the dialog; then a posted close message ends the application, whose thread ends with
// ExitInstance's value, ExitInstance run once on the close and once as the loop ends.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/gui/tests/dialogs/dialog_test_support.h"
#include "platform/gui/tests/window_test_support.h"
#include "platform/mfc/afxwin.h"
#include "platform/modules/tests/modules/pe_writer.h"
#include "tests/support/gui_input.h"

namespace {

using namespace plx::testing;

constexpr UINT k_page = 104;
constexpr UINT k_show_page = WM_APP + 1000;  // the engine asks for a page (sent)
constexpr UINT k_close = WM_APP + 1005;      // the engine ends the application (posted)
constexpr DWORD k_bound_ms = 120000;         // real time; a wait that long means the loop is stuck

struct bridge_record {
  std::mutex lock;
  std::vector<std::string> seen;
  HANDLE ready = nullptr;      // the main window exists
  HANDLE page_open = nullptr;  // the dialog's OnInitDialog ran
  HWND main = nullptr;
  HWND page = nullptr;
  DWORD gui_thread = 0;
  void add(const std::string& what) {
    std::lock_guard<std::mutex> guard(lock);
    seen.push_back(what + (GetCurrentThreadId() == gui_thread ? "" : " (elsewhere)"));
  }
};
bridge_record* g = nullptr;

class CPage : public CDialog {
 public:
  explicit CPage(CWnd* parent) : CDialog(k_page, parent) {}
  BOOL OnInitDialog() override {
    g->page = m_hWnd;
    g->add("page init");
    SetEvent(g->page_open);
    return CDialog::OnInitDialog();
  }

 protected:
  void OnCancel() override {
    g->add(std::string("page cancel, owner ") + (::IsWindowEnabled(m_pParentWnd->m_hWnd) ? "enabled" : "disabled"));
    CDialog::OnCancel();
  }
};

class CBridgeApp;

class CBridgeWnd : public CWnd {
 protected:
  LRESULT OnShowPage(WPARAM, LPARAM) {
    g->add("show page");
    CPage page(this);
    const INT_PTR result = page.DoModal();
    g->add("page answered " + std::to_string(result));
    return 1000 + result;
  }
  LRESULT OnClose(WPARAM, LPARAM);
  void PostNcDestroy() override {
    g->add("main window gone");
    delete this;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBridgeWnd, CWnd)
ON_MESSAGE(k_show_page, &CBridgeWnd::OnShowPage)
ON_MESSAGE(k_close, &CBridgeWnd::OnClose)
END_MESSAGE_MAP()

class CBridgeApp : public CWinApp {
  DECLARE_DYNCREATE(CBridgeApp)

 public:
  CBridgeApp() { m_bAutoDelete = FALSE; }  // the host deletes it once its thread has ended
  BOOL InitInstance() override {
    g->gui_thread = GetCurrentThreadId();
    auto* main = new CBridgeWnd;
    if (!main->CreateEx(0, nullptr, L"setup", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr)) {
      return FALSE;
    }
    m_pMainWnd = main;
    main_ = main;
    g->main = main->m_hWnd;
    SetEvent(g->ready);
    return TRUE;
  }
  int ExitInstance() override {
    // Destroying the main window ends the loop (WM_QUIT); a second call finds nothing left to destroy.
    if (main_) {
      g->add("exit instance: destroys the main window");
      CBridgeWnd* main = main_;
      main_ = nullptr;
      main->DestroyWindow();
    } else {
      g->add("exit instance: nothing left");
    }
    return CWinApp::ExitInstance() + 50;
  }

 private:
  CBridgeWnd* main_ = nullptr;
};
IMPLEMENT_DYNCREATE(CBridgeApp, CWinApp)

LRESULT CBridgeWnd::OnClose(WPARAM, LPARAM) {
  g->add("close");
  return AfxGetApp()->ExitInstance();
}

class modal_bridge_test : public window_test {};

TEST_F(modal_bridge_test, DoModalInsideASentMessageAnswersTheSenderOnceEscEndsIt) {
  template_fields f;
  f.style |= DS_CENTER;
  plx::rc::resource page{plx::rc::resource_id::of(5), plx::rc::resource_id::of(static_cast<std::uint16_t>(k_page)),
                         0x409, template_bytes(f).bytes()};
  write_file(machine().host_c("Program Files\\Test\\Engine.dll"), build_pe({page}, true).bytes);
  const HMODULE engine_module =
      LoadLibraryExW(L"C:\\Program Files\\Test\\Engine.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(engine_module, nullptr);
  bridge_record record;
  record.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  record.page_open = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g = &record;

  // The host: the framework for the engine's module, then the application's thread, suspended.
  const HINSTANCE saved_instance = AfxGetInstanceHandle();
  const HINSTANCE saved_resources = AfxGetResourceHandle();
  ASSERT_TRUE(AfxWinInit(engine_module, nullptr, const_cast<LPWSTR>(L""), SW_SHOWNORMAL));
  CWinThread* app = nullptr;
  {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    app = AfxBeginThread(RUNTIME_CLASS(CBridgeApp), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  }
  ASSERT_NE(app, nullptr);
  app->ResumeThread();
  ASSERT_EQ(WaitForSingleObject(record.ready, k_bound_ms), WAIT_OBJECT_0);

  // The engine's thread asks for the page and stays blocked in SendMessageW.
  sender engine{record.main, k_show_page};
  const HANDLE engine_thread = start_thread(&engine);
  ASSERT_EQ(WaitForSingleObject(record.page_open, k_bound_ms), WAIT_OBJECT_0);
  SendMessageW(record.page, WM_NULL, 0, 0);  // answered once the dialog's loop runs
  EXPECT_FALSE(IsWindowEnabled(record.main)) << "the owner is disabled while the page is open";
  EXPECT_TRUE(IsWindowVisible(record.page));
  EXPECT_EQ(GetForegroundWindow(), record.page);
  EXPECT_EQ(WaitForSingleObject(engine_thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  // Esc, as the user presses it, reaches OnCancel through the framework's loop and the dialog manager.
  INPUT esc[] = {key(VK_ESCAPE), key(VK_ESCAPE, true)};
  ASSERT_EQ(SendInput(2, esc, sizeof(INPUT)), 2u);
  ASSERT_EQ(WaitForSingleObject(engine_thread, k_bound_ms), WAIT_OBJECT_0);
  CloseHandle(engine_thread);
  EXPECT_EQ(engine.answer, 1000 + IDCANCEL);
  EXPECT_FALSE(IsWindow(record.page));
  EXPECT_TRUE(IsWindowEnabled(record.main));

  // The host ends the application and waits for its thread.
  ASSERT_TRUE(PostMessageW(record.main, k_close, 0, 0));
  ASSERT_EQ(WaitForSingleObject(app->m_hThread, k_bound_ms), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(app->m_hThread, &code));
  EXPECT_EQ(code, 50u) << "ExitInstance's value as the loop ended on the main window's WM_QUIT (0)";
  EXPECT_FALSE(IsWindow(record.main));

  const std::vector<std::string> expected{"show page",
                                          "page init",
                                          "page cancel, owner disabled",
                                          "page answered 2",
                                          "close",
                                          "exit instance: destroys the main window",
                                          "main window gone",
                                          "exit instance: nothing left"};
  {
    std::lock_guard<std::mutex> guard(record.lock);
    EXPECT_EQ(record.seen, expected);
  }
  delete app;
  AfxWinTerm();
  AfxGetModuleState()->m_hCurrentInstanceHandle = saved_instance;
  AfxSetResourceHandle(saved_resources);
  FreeLibrary(engine_module);
  CloseHandle(record.ready);
  CloseHandle(record.page_open);
  g = nullptr;
}

}  // namespace
