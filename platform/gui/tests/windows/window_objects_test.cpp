// Windows this process creates: creation messages and failures, rectangles, listing beside the described
// windows, visibility, destruction, window values, threads that own windows and the stock cursors.
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/detail/window_desktop_link.h"
#include "platform/modules/modules.h"
#include "platform/processes/processes.h"
#include "platform/gui/tests/window_test_support.h"

namespace {

using namespace plx::testing;

// Compares by value; the FALSE test turns the BOOL of EqualRect into a bool.
bool same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

// Two windows given by class name alone. They stand for another program's windows, listed front to
// back in this order, so Browser is the last one enumerated.
Json::Value described_desktop() {
  Json::Value d;
  for (const char* name : {"Explorer", "Browser"}) {
    Json::Value w;
    w["class"] = name;
    d["windows"].append(w);
  }
  return d;
}

class window_objects_test : public window_test {
 protected:
  // Puts the two described windows on the desktop for the tests of this fixture. That is why an
  // otherwise empty list has size 2, and why enumerated().back() is a window this process doesn't
  // own even while its own windows exist.
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.document["desktop"] = described_desktop();
    return p;
  }
};

TEST_F(window_objects_test, CreationSendsNcCreateThenCreateWithTheCallersParameter) {
  // What counts is its address, which has to come back unchanged as lpCreateParams.
  int object = 0;
  const HWND w = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, recorder_class(), L"Overlay",
                                 static_cast<DWORD>(WS_POPUP), 5, 6, 300, 200, nullptr, nullptr, nullptr, &object);
  ASSERT_NE(w, nullptr);
  const std::vector<recorded_message> got = received();
  // Without WS_VISIBLE creation ends here; a visible window would get the show and activation
  // messages as well.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].message, WM_NCCREATE);
  EXPECT_EQ(got[1].message, WM_NCCALCSIZE);
  // FALSE means that lparam points to a single RECT, the proposed window rectangle, and not to
  // NCCALCSIZE_PARAMS.
  EXPECT_EQ(got[1].wparam, static_cast<WPARAM>(FALSE));
  EXPECT_EQ(got[2].message, WM_CREATE);
  // The middle message is left out because its lparam carries a rectangle and no CREATESTRUCTW.
  for (const recorded_message& m : {got[0], got[2]}) {
    EXPECT_EQ(m.window, w) << "the procedure knows the handle before CreateWindowExW returns";
    EXPECT_EQ(m.create.lpCreateParams, &object);
    EXPECT_EQ(m.create.x, 5);
    EXPECT_EQ(m.create.y, 6);
    EXPECT_EQ(m.create.cx, 300);
    EXPECT_EQ(m.create.cy, 200);
    EXPECT_EQ(m.create.style, WS_POPUP);
    EXPECT_EQ(m.create.dwExStyle, static_cast<DWORD>(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW));
    EXPECT_STREQ(m.create.lpszName, L"Overlay");
  }

  EXPECT_TRUE(IsWindow(w));
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_EQ(GetWindowLongW(w, GWL_STYLE), WS_POPUP);
  EXPECT_EQ(GetWindowLongW(w, GWL_EXSTYLE), WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW);
  DWORD process = 0;
  EXPECT_EQ(GetWindowThreadProcessId(w, &process), GetCurrentThreadId());
  EXPECT_EQ(process, GetCurrentProcessId());
  wchar_t name[64];
  // The count leaves out the terminating null: "Plx.Test.Recorder" has 17 characters.
  EXPECT_EQ(GetClassNameW(w, name, 64), 17);
  EXPECT_STREQ(name, L"Plx.Test.Recorder");
  EXPECT_EQ(GetParent(w), nullptr);
  EXPECT_EQ(GetWindow(w, GW_OWNER), nullptr);
  RECT r{};
  // No region was set for the window, and the call reports that as ERROR_REGION.
  EXPECT_EQ(GetWindowRgnBox(w, &r), ERROR_REGION);
  EXPECT_TRUE(DestroyWindow(w));
}

TEST_F(window_objects_test, TheClientAreaLosesTheFrameAndTheCaption) {
  struct row {
    LONG style;
    RECT client;  // screen coordinates, of a window at (100, 50, 500, 350)
  };
  // The thick frame costs 8 pixels a side and the caption 23 at the top. A caption alone moves
  // just the top edge, 50 + 23 = 73; with both, the client starts at 50 + 8 + 23 = 81.
  const row rows[] = {
      {WS_POPUP, {100, 50, 500, 350}},
      {WS_POPUP | WS_THICKFRAME, {108, 58, 492, 342}},
      {WS_POPUP | WS_CAPTION, {100, 73, 500, 350}},
      {WS_OVERLAPPEDWINDOW, {108, 81, 492, 342}},
  };
  for (const row& c : rows) {
    const HWND w = make_window(c.style, RECT{100, 50, 500, 350});
    ASSERT_NE(w, nullptr);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(w, &r));
    EXPECT_TRUE(same(r, RECT{100, 50, 500, 350}));
    ASSERT_TRUE(GetClientRect(w, &r));
    // GetClientRect is checked for the size and ClientToScreen for the place. In the last row the
    // size is 492 - 108 = 384 by 342 - 81 = 261.
    EXPECT_TRUE(same(r, RECT{0, 0, c.client.right - c.client.left, c.client.bottom - c.client.top})) << c.style;
    POINT origin{0, 0};
    ASSERT_TRUE(ClientToScreen(w, &origin));
    EXPECT_EQ(origin.x, c.client.left) << c.style;
    EXPECT_EQ(origin.y, c.client.top) << c.style;
    DestroyWindow(w);
  }
}

TEST_F(window_objects_test, AFailedCreationLeavesNoWindow) {
  struct row {
    LRESULT nccreate;
    LRESULT create;
    std::vector<UINT> messages;
  };
  // Refusing WM_NCCREATE stops creation at the first message. Answering -1 to WM_CREATE comes when
  // the window is already built, so it is taken down again with WM_DESTROY and WM_NCDESTROY.
  const row rows[] = {
      {FALSE, 0, {WM_NCCREATE}},
      {TRUE, -1, {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
  };
  for (const row& c : rows) {
    forget_received();
    // Both answers are set in each pass: the second row reaches WM_CREATE only because WM_NCCREATE
    // is answered with TRUE again.
    the_record().nccreate_answer = c.nccreate;
    the_record().create_answer = c.create;
    EXPECT_EQ(make_window(), nullptr);
    const std::vector<recorded_message> got = received();
    ASSERT_FALSE(got.empty());
    // The creating call returned null, so the handle has to come from the first recorded message.
    EXPECT_EQ(message_values(got[0].window), c.messages);
    EXPECT_FALSE(IsWindow(got[0].window));
    EXPECT_EQ(enumerated().size(), 2u) << "only the described windows are left";
  }
}

TEST_F(window_objects_test, CreationIsRefusedForWhatIsNotMade) {
  const HWND other = make_window();
  ASSERT_NE(other, nullptr);
  const LPCWSTR cls = recorder_class();
  // A class is looked up by its name together with its module, so the right name with this
  // instance finds nothing.
  const auto module = reinterpret_cast<HINSTANCE>(0x7FF600000000);
  struct row {
    const char* what;
    LPCWSTR class_name;
    LONG style;
    HWND parent;
    HINSTANCE instance;
    DWORD error;
  };
  // enumerated().back() is read while the table is built. It is a described window even though
  // this test has made one, since created windows lie in front.
  const row rows[] = {
      {"unknown class", L"No.Such.Class", WS_POPUP, nullptr, nullptr, ERROR_CANNOT_FIND_WND_CLASS},
      {"another module's class", cls, WS_POPUP, nullptr, module, ERROR_CANNOT_FIND_WND_CLASS},
      {"another program's parent", cls, WS_CHILD, enumerated().back(), nullptr, ERROR_ACCESS_DENIED},
      {"a parent that is gone", cls, WS_CHILD, reinterpret_cast<HWND>(0x00FF0008), nullptr,
       ERROR_INVALID_WINDOW_HANDLE},
      {"message-only", cls, WS_POPUP, HWND_MESSAGE, nullptr, ERROR_NOT_SUPPORTED},
      {"child without parent", cls, WS_CHILD, nullptr, nullptr, ERROR_TLW_WITH_WSCHILD},
  };
  for (const row& c : rows) {
    forget_received();
    SetLastError(0);
    EXPECT_EQ(CreateWindowExW(0, c.class_name, L"", static_cast<DWORD>(c.style), 0, 0, 1, 1, c.parent, nullptr,
                              c.instance, nullptr),
              nullptr)
        << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    // The refusal comes before the procedure is called, unlike a creation that the procedure
    // itself turns down.
    EXPECT_TRUE(received().empty()) << c.what;
  }
  DestroyWindow(other);
}

TEST_F(window_objects_test, CreatedWindowsLieAboveTheDescribedOnesWithHandlesNeverReused) {
  const std::vector<HWND> described = enumerated();
  ASSERT_EQ(described.size(), 2u);
  const HWND first = make_window();
  const HWND second = make_window();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(enumerated(), (std::vector<HWND>{second, first, described[0], described[1]}));

  ASSERT_TRUE(DestroyWindow(first));
  const HWND third = make_window();
  // The third window is made after the first has gone, when its handle would be free to give out
  // again. A reused handle would make a stale one kept by a caller name a different window.
  for (HWND earlier : {first, second, described[0], described[1]}) EXPECT_NE(third, earlier);
  EXPECT_EQ(enumerated(), (std::vector<HWND>{third, second, described[0], described[1]}));
  // A described window still answers as before.
  wchar_t name[16];
  // The length of "Browser", without the terminating null.
  EXPECT_EQ(GetClassNameW(described[1], name, 16), 7);
  EXPECT_STREQ(name, L"Browser");
  DestroyWindow(second);
  DestroyWindow(third);
}

TEST_F(window_objects_test, ShowingAndHidingSendWmShowWindowOnlyOnAChange) {
  const HWND w = make_window(WS_POPUP | WS_VISIBLE);
  ASSERT_NE(w, nullptr);
  // Made visible, the window is shown and activated as SW_SHOW does.
  EXPECT_EQ(message_values(w), (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SHOWWINDOW, WM_NCACTIVATE,
                                                  WM_ACTIVATE, WM_SETFOCUS}));
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(GetWindowLongW(w, GWL_STYLE), WS_POPUP | WS_VISIBLE);

  struct row {
    int command;
    // What ShowWindow returns: whether the window was visible before the call, not whether the
    // call succeeded.
    BOOL was_visible;
    std::vector<UINT> messages;
    BOOL visible_after;
  };
  // Hiding the active window deactivates it (no other window takes over); SW_SHOWNORMAL activates again.
  const std::vector<UINT> hidden_active{WM_SHOWWINDOW, WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS};
  // Each row starts from the state the previous one left, so the order matters. SW_SHOWNA and
  // SW_SHOWNOACTIVATE show the window without activating it, which is why the SW_HIDE after them
  // sends WM_SHOWWINDOW alone, while hiding the active window also sends the deactivation
  // messages.
  const row rows[] = {
      {SW_SHOW, TRUE, {}, TRUE},
      {SW_HIDE, TRUE, hidden_active, FALSE},
      {SW_HIDE, FALSE, {}, FALSE},
      {SW_SHOWNA, FALSE, {WM_SHOWWINDOW}, TRUE},
      {SW_HIDE, TRUE, {WM_SHOWWINDOW}, FALSE},
      {SW_SHOWNOACTIVATE, FALSE, {WM_SHOWWINDOW}, TRUE},
      {SW_HIDE, TRUE, {WM_SHOWWINDOW}, FALSE},
      {SW_SHOWNORMAL, FALSE, {WM_SHOWWINDOW, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}, TRUE},
  };
  for (const row& c : rows) {
    forget_received();
    // Both sides are reduced to bool because a BOOL may be any nonzero value when true.
    EXPECT_EQ(ShowWindow(w, c.command) != FALSE, c.was_visible != FALSE) << c.command;
    EXPECT_EQ(message_values(w), c.messages) << c.command;
    const std::vector<recorded_message> got = received(w);
    // A command that changes nothing sends nothing, so those rows have no first message to look
    // at.
    if (!got.empty()) {
      EXPECT_EQ(got[0].message, WM_SHOWWINDOW);
      EXPECT_EQ(got[0].wparam, static_cast<WPARAM>(c.visible_after));
    }
    EXPECT_EQ(IsWindowVisible(w), c.visible_after) << c.command;
  }
  SetLastError(0);
  // The SW_ commands end at 11. FALSE alone would also mean that the window had been hidden, so
  // the error code is what shows the refusal.
  EXPECT_FALSE(ShowWindow(w, 12));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(ShowWindow(enumerated().back(), SW_HIDE));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  DestroyWindow(w);
}

TEST_F(window_objects_test, DestructionSendsItsMessagesAndInvalidatesTheHandle) {
  const HWND w = make_window(WS_POPUP | WS_VISIBLE);
  ASSERT_NE(w, nullptr);
  // Posted and not sent, so it waits in the thread's queue without reaching the procedure.
  ASSERT_TRUE(PostMessageW(w, WM_USER + 7, 0, 0));
  forget_received();
  ASSERT_TRUE(DestroyWindow(w));
  EXPECT_EQ(message_values(w), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(w));
  RECT r{};
  SetLastError(0);
  EXPECT_FALSE(GetWindowRect(w, &r));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "the posted message went with the window";
  EXPECT_FALSE(DestroyWindow(w));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // The test's own window is gone, so the front of the list is a described one.
  EXPECT_FALSE(DestroyWindow(enumerated().front()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << "a described window is another program's";
}

TEST_F(window_objects_test, OnlyTheOwningThreadDestroysAWindow) {
  const HWND w = make_window();
  ASSERT_NE(w, nullptr);
  // Starts as TRUE so that the check below can't pass unless the thread has stored its result.
  BOOL destroyed = TRUE;
  DWORD error = 0;
  std::thread([&] {
    destroyed = DestroyWindow(w);
    // The last error is kept per thread, so it must be read here; after the join GetLastError
    // would give the test thread's value.
    error = GetLastError();
  }).join();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_TRUE(DestroyWindow(w));
}

// The overlay's pattern: an object entered at WM_CREATE from lpCreateParams, removed at WM_DESTROY, and a
// WM_CLOSE left to DefWindowProcW.
TEST_F(window_objects_test, AProcedureKeepsItsObjectFromCreateToDestroy) {
  // A lambda converts to WNDPROC only if it captures nothing, so the map has to be static to be
  // reachable from it. It lives on between runs of the test in one process, which is why it is
  // cleared next.
  static std::map<HWND, int*>* objects = new std::map<HWND, int*>;
  objects->clear();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpszClassName = L"Plx.Test.Mapped";
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    // WM_NCCREATE and WM_NCCALCSIZE come before this entry exists and pass straight to
    // DefWindowProcW. WM_USER uses at(), which throws for an unknown window, so it may come only
    // between WM_CREATE and WM_DESTROY.
    if (m == WM_CREATE) (*objects)[w] = static_cast<int*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    if (m == WM_DESTROY) objects->erase(w);
    if (m == WM_USER) return *objects->at(w);
    return DefWindowProcW(w, m, wp, lp);
  };
  ASSERT_TRUE(RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
  int value = 41;
  const HWND w = CreateWindowExW(0, L"Plx.Test.Mapped", L"", static_cast<DWORD>(WS_POPUP), 0, 0, 10, 10, nullptr,
                                 nullptr, nullptr, &value);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 41);
  SetLastError(0);
  // A class can't be removed while a window of it exists; the same call succeeds at the end, after
  // the window has gone.
  EXPECT_FALSE(UnregisterClassW(L"Plx.Test.Mapped", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  // DefWindowProcW answers WM_CLOSE by destroying the window. That sends WM_DESTROY, which takes
  // the entry out of the map before this call returns.
  EXPECT_EQ(SendMessageW(w, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(objects->empty());
  EXPECT_TRUE(UnregisterClassW(L"Plx.Test.Mapped", nullptr));
}

TEST_F(window_objects_test, UserDataAndTheProcedureCanBeReplaced) {
  const HWND w = make_window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), 0);
  // The setter returns the value it replaces, here the initial 0. A failure returns 0 too, so the
  // refusals below are told apart by the last error.
  EXPECT_EQ(SetWindowLongPtrW(w, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(SetWindowLongPtrW(w, GWLP_USERDATA, 99), 1234);
  EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), 99);
  EXPECT_EQ(GetWindowLongPtrW(w, GWL_STYLE), WS_POPUP);
  EXPECT_EQ(GetWindowLongPtrW(w, GWLP_HINSTANCE), 0) << "as CreateWindowExW was given it";

  // Static for the same reason as a map used by a procedure would be: the replacement below can't
  // capture a local.
  static WNDPROC previous = nullptr;
  previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(w, GWLP_WNDPROC));
  EXPECT_EQ(previous, &recording_procedure);
  const WNDPROC replacement = [](HWND window, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    return m == WM_USER ? 100 + CallWindowProcW(previous, window, m, wp, lp) : 0;
  };
  EXPECT_EQ(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(replacement)),
            reinterpret_cast<LONG_PTR>(previous));
  // The recording procedure answers 6 for an lparam of 5, and the replacement adds 100.
  // CallWindowProcW is what carries the message on to the replaced procedure.
  EXPECT_EQ(SendMessageW(w, WM_USER, 0, 5), 106);

  struct row {
    int index;
    DWORD error;
  };
  // Indexes from 0 up address the extra bytes of a window, and 4 is outside what this one has;
  // negative ones name fixed fields, and -13 is none of them.
  for (const row& c : {row{4, ERROR_INVALID_INDEX}, row{-13, ERROR_INVALID_INDEX}}) {
    SetLastError(0);
    EXPECT_EQ(SetWindowLongPtrW(w, c.index, 1), 0);
    EXPECT_EQ(GetLastError(), c.error) << c.index;
  }
  EXPECT_EQ(SetWindowLongPtrW(enumerated().back(), GWLP_USERDATA, 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  DestroyWindow(w);
}

// A window of a thread of CreateThread: listed with that thread, owned by it, and gone, without its procedure
// being called, once the thread's handle is signalled.
TEST_F(window_objects_test, AThreadsWindowsEndWithTheThread) {
  // Both events are manual-reset and stay signalled once set, so it doesn't matter which side
  // arrives first.
  HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND window = nullptr;
  // Captures the test's locals by reference, so the thread has to end before the test returns; the
  // wait on its handle sees to that.
  auto body = [&]() -> DWORD {
    // Stored before the event is set, so the test may read it once its wait on that event is over.
    window = make_window();
    SetEvent(made);
    // Keeps the thread, and with it the window, alive while the test looks at them.
    WaitForSingleObject(finish, INFINITE);
    return 0;
  };
  HANDLE thread = start_thread(&body);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(made, INFINITE), WAIT_OBJECT_0);
  ASSERT_NE(window, nullptr);
  const DWORD tid = GetThreadId(thread);
  EXPECT_EQ(enumerated().front(), window);
  EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), tid);
  EXPECT_TRUE(plx::platform::detail::thread_owns_windows(tid));
  EXPECT_FALSE(plx::platform::detail::thread_owns_windows(GetCurrentThreadId()));

  // Drops the creation messages before the thread may go on, so that an empty record afterwards
  // speaks for the ending alone.
  forget_received();
  SetEvent(finish);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(plx::platform::detail::thread_owns_windows(tid));
  EXPECT_EQ(enumerated().size(), 2u);
  EXPECT_TRUE(received().empty()) << "no procedure runs for the windows of an ended thread";
  for (HANDLE h : {thread, made, finish}) CloseHandle(h);
}

TEST_F(window_objects_test, StockCursorsHaveFixedHandles) {
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), arrow);
  EXPECT_NE(LoadCursorW(nullptr, IDC_WAIT), nullptr);
  EXPECT_NE(LoadCursorW(nullptr, IDC_WAIT), arrow);
  SetLastError(0);
  // The number 1 names no stock cursor.
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  // With a module given, the cursor would be one of that module's resources, and this is refused
  // even for the identifier of a stock cursor.
  EXPECT_EQ(LoadCursorW(GetModuleHandleW(nullptr), IDC_ARROW), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST_F(window_objects_test, EachThreadHasItsOwnCursor) {
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  EXPECT_EQ(GetCursor(), nullptr);
  // SetCursor returns the cursor it replaces, here the null the thread began with.
  EXPECT_EQ(SetCursor(wait), nullptr);
  EXPECT_EQ(GetCursor(), wait);
  struct other_thread {
    // Starts as a value that isn't null, so the null expected below must have come from GetCursor
    // in the thread.
    HCURSOR seen = reinterpret_cast<HCURSOR>(1);
    DWORD operator()() {
      seen = GetCursor();
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      return 0;
    }
  } other;
  const HANDLE thread = start_thread(&other);
  // The wait has to come before other.seen is read, since the thread writes it.
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_EQ(other.seen, nullptr);
  EXPECT_EQ(SetCursor(arrow), wait) << "another thread's cursor is its own";
  // Leaves the test thread without a cursor again, as it began.
  EXPECT_EQ(SetCursor(nullptr), arrow);
  EXPECT_EQ(GetCursor(), nullptr);
}

}  // namespace
