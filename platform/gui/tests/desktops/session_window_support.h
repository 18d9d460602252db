// Helpers for tests of windows across processes: a plain window of a class the test names, and the check that the
// calling thread's queue holds exactly one given message.
//
// Thread safety: call from the thread that owns the windows.
#pragma once

#include <gtest/gtest.h>

#include "platform/windows.h"

namespace plx::testing {

inline LRESULT CALLBACK plain_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

// A top-level window of `class_name` (registered on first use) with DefWindowProcW's answers.
inline HWND make_plain_window(const wchar_t* class_name, const wchar_t* title = L"") {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = plain_window_procedure;
  window_class.lpszClassName = class_name;
  RegisterClassW(&window_class);
  return CreateWindowExW(0, class_name, title, WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// The queue holds exactly this message (it is removed).
inline void expect_only_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "no message arrived";
  EXPECT_EQ(msg.hwnd, window);
  EXPECT_EQ(msg.message, message);
  EXPECT_EQ(msg.wParam, wparam);
  EXPECT_EQ(msg.lParam, lparam);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "more than one message";
}

}  // namespace plx::testing
