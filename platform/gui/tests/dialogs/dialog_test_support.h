// Helpers for the dialog tests: dialog templates written byte by byte in either form (DLGTEMPLATE or
// DLGTEMPLATEEX), aligned as the dialog manager reads them from memory, and a message pump that gives a
// dialog its keyboard interface.
//
// Thread safety: the builder is a value; pump_dialog runs the calling thread's messages.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/wide.h"
#include "platform/windows.h"

namespace plx::testing {

struct template_fields {
  bool extended = true;
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  DWORD ex_style = 0;
  WORD items = 0;
  short x = 10, y = 20, cx = 200, cy = 100;
  WORD menu = 0;                 // a menu ordinal; 0: none
  std::wstring window_class;     // empty: the dialog class
  std::wstring title = L"Setup";
  bool font = true;              // DS_SETFONT with a typeface
  std::wstring typeface = L"MS Shell Dlg";
  DWORD help_id = 0;
};

class template_bytes {
 public:
  explicit template_bytes(const template_fields& f) {
    const DWORD style = f.font ? f.style | DS_SETFONT : f.style & ~DS_SETFONT;
    if (f.extended) {
      word(1);
      word(0xFFFF);
      dword(f.help_id);
      dword(f.ex_style);
      dword(style);
    } else {
      dword(style);
      dword(f.ex_style);
    }
    word(f.items);
    word(static_cast<WORD>(f.x));
    word(static_cast<WORD>(f.y));
    word(static_cast<WORD>(f.cx));
    word(static_cast<WORD>(f.cy));
    if (f.menu) {
      word(0xFFFF);
      word(f.menu);
    } else {
      word(0);
    }
    if (f.window_class.empty()) {
      word(0);
    } else {
      text(f.window_class);
    }
    text(f.title);
    if (f.font) {
      word(8);
      if (f.extended) {
        word(400);
        bytes_.push_back(0);
        bytes_.push_back(1);
      }
      text(f.typeface);
    }
    // In memory the template begins on a DWORD boundary.
    words_.resize((bytes_.size() + 3) / 4);
    std::memcpy(words_.data(), bytes_.data(), bytes_.size());
  }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  LPCDLGTEMPLATEW get() const { return reinterpret_cast<LPCDLGTEMPLATEW>(words_.data()); }

 private:
  void word(WORD v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void dword(DWORD v) {
    word(static_cast<WORD>(v));
    word(static_cast<WORD>(v >> 16));
  }
  void text(const std::wstring& t) {
    const std::vector<std::uint8_t> u = plx::platform::to_utf16le(t);
    bytes_.insert(bytes_.end(), u.begin(), u.end());
    word(0);
  }
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint32_t> words_;
};

// Runs the calling thread's messages until none waits, `dialog`'s through IsDialogMessageW.
inline void pump_dialog(HWND dialog) {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

// A thread's body that sends `message` to `window` and keeps the answer.
struct sender {
  HWND window;
  UINT message;
  LRESULT answer = 0;
  DWORD operator()() {
    answer = SendMessageW(window, message, 0, 0);
    return 0;
  }
};

}  // namespace plx::testing
