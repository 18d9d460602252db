// Window-thread dispatch on a thread with a window and a message loop: posted and sent tasks, the private
// message's checks, the subclassing and its undoing at WM_DESTROY, and the kept registrations.
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows.h"
#include "routing/client/client.h"
#include "routing/window/in_wnd_proc_handling.h"
#include "tasks/processor/tasks/task.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::event_routing;
using plx::event_routing::impl::InWndProcHandlingManager;

// What the window's own procedure saw: (message, wParam), and whether it was back in place at WM_DESTROY.
struct own_procedure_record {
  std::mutex lock;
  std::vector<std::pair<UINT, WPARAM>> messages;
  std::atomic<bool> restored_at_destroy{false};
};
own_procedure_record g_record;

LRESULT CALLBACK own_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  {
    const std::lock_guard<std::mutex> g(g_record.lock);
    g_record.messages.emplace_back(message, wparam);
  }
  switch (message) {
    case WM_USER:
      return lparam + 1;
    case WM_DESTROY:
      g_record.restored_at_destroy =
          GetWindowLongPtrW(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&own_procedure);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

LPCWSTR own_class() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = own_procedure;
    wc.lpszClassName = L"Plx.Test.WindowDispatch";
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered ? L"Plx.Test.WindowDispatch" : nullptr;
}

// Records the thread each task ran on, in running order.
struct run_log {
  std::mutex lock;
  std::vector<std::pair<int, DWORD>> runs;
  void add(int id) {
    const std::lock_guard<std::mutex> g(lock);
    runs.emplace_back(id, GetCurrentThreadId());
  }
  std::vector<std::pair<int, DWORD>> all() {
    const std::lock_guard<std::mutex> g(lock);
    return runs;
  }
};

template <class F>
std::shared_ptr<plx::tasklib::detail::task_with_value<void>> task_of(F body) {
  return plx::tasklib::make_task("window task", std::move(body));
}

void wait_for(const std::shared_ptr<plx::tasklib::detail::task_with_value<void>>& task) {
  plx::tasklib::task<void>(task).get();
}

class WindowDispatch : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    {
      const std::lock_guard<std::mutex> g(g_record.lock);
      g_record.messages.clear();
    }
    g_record.restored_at_destroy = false;
    std::promise<std::pair<HWND, DWORD>> made;
    std::future<std::pair<HWND, DWORD>> window = made.get_future();
    thread_ = std::thread([&made] {
      HWND w = CreateWindowExW(0, own_class(), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      made.set_value({w, GetCurrentThreadId()});
      if (!w) return;
      MSG msg{};
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    });
    std::tie(window_, window_thread_) = window.get();
    ASSERT_NE(window_, nullptr);
    handling_ = GetModule()->GetInWndProcHandling(window_);
    ASSERT_NE(handling_, nullptr);
  }

  void TearDown() override {
    if (window_ && !destroyed_) destroy_window();
    if (thread_.joinable()) thread_.join();
    handling_.reset();
    machine_test::TearDown();
  }

  // Closes the window on its thread and waits for its loop to end.
  void destroy_window() {
    PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
    destroyed_ = true;
  }

  std::vector<std::pair<UINT, WPARAM>> own_messages(UINT message) {
    const std::lock_guard<std::mutex> g(g_record.lock);
    std::vector<std::pair<UINT, WPARAM>> out;
    for (const auto& m : g_record.messages) {
      if (m.first == message) out.push_back(m);
    }
    return out;
  }

  std::thread thread_;
  HWND window_ = nullptr;
  DWORD window_thread_ = 0;
  bool destroyed_ = false;
  std::shared_ptr<IInWndProcHandling> handling_;
};

TEST_F(WindowDispatch, PostedTasksRunOnTheWindowThreadInPostingOrder) {
  EXPECT_EQ(GetModule()->GetInWndProcHandling(window_), handling_) << "one object per window";
  run_log log;
  for (int i = 0; i < 3; ++i) EXPECT_NE(handling_->PostTask(task_of([&log, i] { log.add(i); })), 0);
  std::thread other([&] {
    for (int i = 3; i < 6; ++i) EXPECT_NE(handling_->PostTask(task_of([&log, i] { log.add(i); })), 0);
  });
  other.join();
  const auto last = task_of([&log] { log.add(6); });
  handling_->PostTask(last);
  wait_for(last);
  std::vector<std::pair<int, DWORD>> expected;
  for (int i = 0; i <= 6; ++i) expected.emplace_back(i, window_thread_);
  EXPECT_EQ(log.all(), expected);
}

TEST_F(WindowDispatch, SentTasksHaveRunWhenSendTaskReturns) {
  run_log log;
  // From another thread: SendTask returns after the window's thread ran the task.
  handling_->SendTask(task_of([&log] { log.add(1); }));
  EXPECT_EQ(log.all(), (std::vector<std::pair<int, DWORD>>{{1, window_thread_}}));

  // From the window's own thread: the task runs inside SendTask.
  const auto outer = task_of([&] {
    log.add(2);
    handling_->SendTask(task_of([&log] { log.add(3); }));
    log.add(4);
  });
  handling_->PostTask(outer);
  wait_for(outer);
  EXPECT_EQ(log.all(), (std::vector<std::pair<int, DWORD>>{
                           {1, window_thread_}, {2, window_thread_}, {3, window_thread_}, {4, window_thread_}}));
}

TEST_F(WindowDispatch, PrivateMessagesOnlyRunTasksOfThisObject) {
  const InWndProcHandlingManager& manager = InWndProcHandlingManager::Global();
  std::atomic<bool> ran{false};
  const auto never_sent = task_of([&ran] { ran = true; });
  // The right wParam with the address of a task that nobody is sending: ignored, not passed on.
  EXPECT_EQ(SendMessageW(window_, manager.message(), manager.tag(), reinterpret_cast<LPARAM>(never_sent.get())), 0);
  EXPECT_FALSE(ran.load());
  EXPECT_FALSE(never_sent->ended_state()->is_ended());
  EXPECT_TRUE(own_messages(manager.message()).empty());

  // Another wParam (a copy of this code in another module): passed on to the window's own procedure.
  const WPARAM foreign = manager.tag() ^ 1;
  SendMessageW(window_, manager.message(), foreign, 0);
  EXPECT_EQ(own_messages(manager.message()), (std::vector<std::pair<UINT, WPARAM>>{{manager.message(), foreign}}));

  // Other messages reach the previous procedure, whose answer comes back.
  EXPECT_EQ(SendMessageW(window_, WM_USER, 0, 41), 42);
}

TEST_F(WindowDispatch, DestroyRestoresTheProcedureAndReleasesKeptRegistrations) {
  std::atomic<int> first_calls{0};
  std::atomic<int> second_calls{0};
  const routing_parameters sync{{"synchronous", {0xFFFFFFFF, ""}}};
  const auto counting = [](std::atomic<int>& calls) {
    return [&calls](const std::string&, const const_data_ptr&, const routing_parameters&) {
      ++calls;
      return true;
    };
  };
  const std::shared_ptr<IEventRouting> routing = GetEventRouting();
  cookie_ptr first = handling_->KeepRegistration(
      routing->RegisterEventHandler(nullptr, "window.test", counting(first_calls), nullptr, "first"));
  cookie_ptr second = handling_->KeepRegistration(
      routing->RegisterEventHandler(nullptr, "window.test", counting(second_calls), nullptr, "second"));
  routing->Broadcast("window.test", nullptr, sync, nullptr);
  EXPECT_EQ(first_calls.load(), 1);
  EXPECT_EQ(second_calls.load(), 1);

  // Dropping the returned cookie while the window lives ends that registration only.
  second.reset();
  routing->Broadcast("window.test", nullptr, sync, nullptr);
  EXPECT_EQ(first_calls.load(), 2);
  EXPECT_EQ(second_calls.load(), 1);

  destroy_window();
  EXPECT_TRUE(g_record.restored_at_destroy.load()) << "the window's own procedure was back at WM_DESTROY";
  EXPECT_EQ(own_messages(WM_DESTROY).size(), 1u) << "WM_DESTROY is still passed on";
  routing->Broadcast("window.test", nullptr, sync, nullptr);
  EXPECT_EQ(first_calls.load(), 2) << "the kept registration is gone with the window";

  std::atomic<bool> ran{false};
  const auto late = task_of([&ran] { ran = true; });
  EXPECT_EQ(handling_->PostTask(late), 0);
  EXPECT_FALSE(ran.load());
  first.reset();  // after the window: nothing left to remove
}

TEST_F(WindowDispatch, AWindowThatCannotBeSubclassedGetsNoObject) {
  destroy_window();
  try {
    GetModule()->GetInWndProcHandling(window_);
    ADD_FAILURE() << "an object for a window that is gone";
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_INVALID_WINDOW_HANDLE));
  }
}

}  // namespace
