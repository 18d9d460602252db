// Framework threads: AfxBeginThread makes the object on the caller's thread and starts its thread suspended
// when asked; the thread runs InitInstance, then the loop with OnIdle while its queue is empty and
// PreTranslateMessage from the target window up through its parents before the thread's own, and ends with
// ExitInstance's value; m_bAutoDelete decides whether the object outlives its thread.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/gui/dialogs/message_boxes.h"
#include "platform/mfc/afxwin.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr UINT k_note = WM_APP + 1;     // handled by the window it is posted to
constexpr UINT k_swallow = WM_APP + 2;  // taken by the child's PreTranslateMessage
constexpr UINT k_quit = WM_APP + 3;     // the handler posts WM_QUIT with 42
constexpr DWORD k_bound_ms = 120000;    // real time; a wait that long means the thread is stuck

// Everything that happened, in order, as "what@thread-role" texts.
struct journal {
  std::mutex lock;
  std::vector<std::string> lines;
  DWORD creator = 0;
  HANDLE idle_done = nullptr;  // OnIdle answered FALSE: the thread waits for a message
  bool init_answer = true;
  bool auto_delete = true;
  void add(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back(line + (GetCurrentThreadId() == creator ? "@creator" : "@thread"));
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> out;
    out.swap(lines);
    return out;
  }
};
journal* g = nullptr;

class CNoteWnd : public CWnd {
 public:
  explicit CNoteWnd(const char* name) : name_(name) {}
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message < WM_APP) return FALSE;
    g->add(std::string(name_) + ".pretranslate");
    return msg->message == k_swallow;
  }

 protected:
  LRESULT OnNote(WPARAM, LPARAM) {
    g->add(std::string(name_) + ".note");
    return 0;
  }
  LRESULT OnQuit(WPARAM, LPARAM) {
    g->add(std::string(name_) + ".quit");
    PostQuitMessage(42);
    return 0;
  }
  void PostNcDestroy() override { delete this; }
  DECLARE_MESSAGE_MAP()

 private:
  const char* name_;
};

BEGIN_MESSAGE_MAP(CNoteWnd, CWnd)
ON_MESSAGE(k_note, &CNoteWnd::OnNote)
ON_MESSAGE(k_swallow, &CNoteWnd::OnNote)
ON_MESSAGE(k_quit, &CNoteWnd::OnQuit)
END_MESSAGE_MAP()

class CJournalApp : public CWinApp {
  DECLARE_DYNCREATE(CJournalApp)

 public:
  CJournalApp() {
    g->add("construct");
    m_bAutoDelete = g->auto_delete;
  }
  ~CJournalApp() override { g->add("destroy"); }

  BOOL InitInstance() override {
    g->add(AfxGetThread() == this && AfxGetApp() == this ? "init" : "init without its thread state");
    if (!g->init_answer) return FALSE;
    auto* main = new CNoteWnd("main");
    main->CreateEx(0, nullptr, L"main", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr);
    m_pMainWnd = main;
    child_ = new CNoteWnd("child");
    child_->Create(nullptr, L"child", WS_VISIBLE, RECT{0, 0, 50, 50}, main, 7);
    return TRUE;
  }
  BOOL OnIdle(LONG count) override {
    g->add("idle " + std::to_string(count));
    if (count < 1) return TRUE;
    SetEvent(g->idle_done);
    return FALSE;
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    const BOOL taken = CWinApp::PreTranslateMessage(msg);
    if (msg->message >= WM_APP) g->add("app.pretranslate");
    return taken;
  }
  int ExitInstance() override {
    g->add("exit");
    if (m_pMainWnd) m_pMainWnd->DestroyWindow();  // its windows delete themselves
    return init_failed() ? 3 : CWinApp::ExitInstance();
  }

  CNoteWnd* child_ = nullptr;

 private:
  bool init_failed() const { return !g->init_answer; }
};
IMPLEMENT_DYNCREATE(CJournalApp, CWinApp)

class win_threads_test : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    state_.creator = GetCurrentThreadId();
    state_.idle_done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g = &state_;
  }
  void TearDown() override {
    CloseHandle(state_.idle_done);
    g = nullptr;
    machine_test::TearDown();
  }
  // Waits for the thread to go idle, then posts `message` to `window`.
  void post_when_idle(HWND window, UINT message) {
    ASSERT_EQ(WaitForSingleObject(state_.idle_done, k_bound_ms), WAIT_OBJECT_0);
    ASSERT_TRUE(PostMessageW(window, message, 0, 0));
  }
  journal state_;
};

TEST_F(win_threads_test, ASuspendedApplicationRunsItsInstanceOnItsOwnThreadOnlyOnceResumed) {
  state_.auto_delete = false;
  CWinThread* thread = AfxBeginThread(RUNTIME_CLASS(CJournalApp), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  auto* app = static_cast<CJournalApp*>(thread);
  EXPECT_EQ(AfxGetApp(), app) << "the application of the module";
  EXPECT_EQ(GetThreadId(thread->m_hThread), thread->m_nThreadID);
  EXPECT_NE(thread->m_nThreadID, GetCurrentThreadId());
  EXPECT_FALSE(thread->m_bAutoDelete);
  // Suspended, the thread has not run: only the constructor has, here.
  EXPECT_EQ(state_.take(), std::vector<std::string>{"construct@creator"});
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread->m_hThread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);

  EXPECT_EQ(thread->ResumeThread(), 1u);
  ASSERT_EQ(WaitForSingleObject(state_.idle_done, k_bound_ms), WAIT_OBJECT_0);
  const HWND main = thread->m_pMainWnd->m_hWnd;
  const HWND child = app->child_->m_hWnd;
  ASSERT_TRUE(PostMessageW(child, k_note, 0, 0));
  post_when_idle(child, k_swallow);
  post_when_idle(main, k_quit);
  ASSERT_EQ(WaitForSingleObject(thread->m_hThread, k_bound_ms), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(thread->m_hThread, &code));
  EXPECT_EQ(code, 42u) << "ExitInstance's value: WM_QUIT's";

  const std::vector<std::string> expected{
      "init@thread", "idle 0@thread", "idle 1@thread",
      // Up from the target through its parents, then the thread's own, then the handler.
      "child.pretranslate@thread", "main.pretranslate@thread", "app.pretranslate@thread", "child.note@thread",
      "idle 0@thread", "idle 1@thread",
      // A window that takes the message in PreTranslateMessage ends the walk, and nobody handles it.
      "child.pretranslate@thread", "app.pretranslate@thread", "idle 0@thread", "idle 1@thread",
      "main.pretranslate@thread", "app.pretranslate@thread", "main.quit@thread", "exit@thread"};
  EXPECT_EQ(state_.take(), expected);
  // With m_bAutoDelete cleared the object outlives its thread.
  EXPECT_EQ(app->m_pMainWnd, nullptr) << "its main window is gone";
  delete thread;
  EXPECT_EQ(state_.take(), std::vector<std::string>{"destroy@creator"});
  EXPECT_EQ(AfxGetApp(), nullptr);
}

TEST_F(win_threads_test, AFailedInitInstanceEndsTheThreadWithExitInstanceAndAutoDeleteTakesTheObject) {
  state_.init_answer = false;
  CWinThread* thread = AfxBeginThread(RUNTIME_CLASS(CJournalApp), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(thread->m_bAutoDelete);
  // The object and its handle go with the thread: wait on a handle of our own.
  HANDLE own = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &own, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  thread->ResumeThread();
  ASSERT_EQ(WaitForSingleObject(own, k_bound_ms), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(own, &code));
  CloseHandle(own);
  EXPECT_EQ(code, 3u) << "ExitInstance's value";
  EXPECT_EQ(state_.take(), (std::vector<std::string>{"construct@creator", "init@thread", "exit@thread",
                                                      "destroy@thread"}));
  EXPECT_EQ(AfxGetApp(), nullptr);
}

TEST_F(win_threads_test, AfxBeginThreadRefusesAClassThatIsNoThreadOrCannotBeMade) {
  SetLastError(0);
  EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(CWnd)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(CWinApp)), nullptr) << "not dynamically creatable";
  EXPECT_EQ(AfxBeginThread(nullptr), nullptr);
  EXPECT_TRUE(state_.take().empty());
}

TEST_F(win_threads_test, AfxMessageBoxIsCaptionedWithTheApplicationsName) {
  {
    CWinApp app(L"Dorad Setup");
    EXPECT_EQ(AfxMessageBox(L"Setup cannot continue.", MB_OKCANCEL | MB_ICONERROR), IDOK);
  }
  EXPECT_EQ(AfxGetApp(), nullptr);
  EXPECT_EQ(AfxMessageBox(L"no application"), IDOK);
  const std::vector<plx::platform::message_box_record> boxes = plx::platform::recorded_message_boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, L"Dorad Setup");
  EXPECT_EQ(boxes[0].text, L"Setup cannot continue.");
  EXPECT_EQ(boxes[0].type, MB_OKCANCEL | MB_ICONERROR);
  EXPECT_FALSE(boxes[1].caption.empty()) << "without an application, the module's name";
  EXPECT_EQ(boxes[1].caption.find(L'.'), std::wstring::npos);
}

}  // namespace
