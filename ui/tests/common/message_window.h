// A window of the test's thread whose messages go to a function of the test first: what the function
// answers is the message's result; the rest go to the engine's view procedure (`html`) and then the default
// one. The window is destroyed with the object.
//
// Thread safety: the test's thread (the window's).
#pragma once

#include <functional>
#include <optional>

#include "platform/htmlayout.h"
#include "platform/windows.h"

namespace plx::ui_testing {

class message_window {
 public:
  using handler = std::function<std::optional<LRESULT>(UINT message, WPARAM wparam, LPARAM lparam)>;

  // A top-level window, or a visible child with `control_id` when `parent` is given.
  explicit message_window(handler on_message, bool html = false, HWND parent = nullptr, int control_id = 0)
      : on_message_(std::move(on_message)) {
    const wchar_t* name = html ? L"PxTestHtmlWindow" : L"PxTestWindow";
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = html ? &procedure<true> : &procedure<false>;
    window_class.lpszClassName = name;
    RegisterClassExW(&window_class);  // already there from an earlier test of the process: fine
    window_ = parent ? CreateWindowExW(0, name, L"", WS_CHILD | WS_VISIBLE, 0, 0, 640, 480, parent,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id)), nullptr, nullptr)
                     : CreateWindowExW(0, name, L"", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                                       nullptr);
    if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~message_window() {
    if (IsWindow(window_)) DestroyWindow(window_);
  }
  message_window(const message_window&) = delete;
  message_window& operator=(const message_window&) = delete;

  HWND get() const { return window_; }

 private:
  template <bool html>
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<message_window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && self->on_message_)
      if (const std::optional<LRESULT> answer = self->on_message_(message, wparam, lparam)) return *answer;
    if constexpr (html) {
      BOOL handled = FALSE;
      const LRESULT result = HTMLayoutProcND(window, message, wparam, lparam, &handled);
      if (handled) return result;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  handler on_message_;
  HWND window_ = nullptr;
};

}  // namespace plx::ui_testing
