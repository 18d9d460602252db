// Inspectors asked from another thread on a machine whose clock runs a thousand times faster: a description
// or a location that takes its window's thread a while in real time (a large page, a loaded host) is still
// answered, as a person waiting for it would see it, and a window without one answers that it has none.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/gui/inspection/window_inspectors.h"
#include "platform/windows.h"
#include "tests/support/gui_thread.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::detail::inspection_result;

// Far beyond the 5 machine seconds of a thousandfold clock, far within the 5 real seconds of a person's wait.
constexpr auto k_slow = std::chrono::milliseconds(100);

class WindowInspectors : public plx::testing::scaled_machine_test {
 protected:
  void SetUp() override {
    scaled_machine_test::SetUp();
    gui_.emplace();
    gui_->run([this] {
      WNDCLASSW c{};
      c.lpfnWndProc = DefWindowProcW;
      c.lpszClassName = L"CInspected";
      RegisterClassW(&c);
      window_ = CreateWindowExW(0, L"CInspected", L"inspected", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, nullptr, nullptr,
                                nullptr, nullptr);
      bare_ = CreateWindowExW(0, L"CInspected", L"bare", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      plx::platform::window_inspector inspector;
      inspector.describe = [] {
        std::this_thread::sleep_for(k_slow);
        return std::wstring(L"slow page");
      };
      inspector.locate = [](const std::wstring& query) -> std::optional<RECT> {
        std::this_thread::sleep_for(k_slow);
        if (query != L"#here") return std::nullopt;
        return RECT{1, 2, 3, 4};
      };
      registered_ = plx::platform::set_window_inspector(window_, std::move(inspector));
    });
  }
  void TearDown() override {
    gui_->run([this] {
      DestroyWindow(window_);
      DestroyWindow(bare_);
    });
    gui_.reset();
    scaled_machine_test::TearDown();
  }
  std::optional<plx::testing::gui_thread> gui_;  // on the test's machine
  HWND window_ = nullptr;
  HWND bare_ = nullptr;
  bool registered_ = false;
};

TEST_F(WindowInspectors, ASlowAnswerOfTheWindowsThreadIsWaitedForInRealTime) {
  ASSERT_TRUE(window_ && bare_ && registered_);
  std::wstring text;
  EXPECT_EQ(plx::platform::detail::describe_window(window_, text), inspection_result::ok);
  EXPECT_EQ(text, L"slow page");
  RECT where{};
  EXPECT_EQ(plx::platform::detail::locate_in_window(window_, L"#here", where), inspection_result::ok);
  EXPECT_EQ(where.left, 1);
  EXPECT_EQ(where.bottom, 4);
  EXPECT_EQ(plx::platform::detail::locate_in_window(window_, L"#elsewhere", where), inspection_result::not_found);
  EXPECT_EQ(plx::platform::detail::describe_window(bare_, text), inspection_result::no_inspector);
}

}  // namespace
