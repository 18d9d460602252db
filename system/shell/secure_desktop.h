// A consent dialog on a desktop of its own: the user's screen is captured and darkened, a new desktop is
// created and shown with the screenshot as its background, and the work (the dialog) runs there while nobody
// can switch back to the default desktop. The default desktop's access and the thread's desktop are always
// restored before the desktop thread ends.
//
// Thread safety: show blocks its caller (normally the GUI thread) while keeping that thread's messages
// flowing; the work runs on a thread of its own. The map from overlay windows to their SecureDesktop is
// process-wide and unguarded: one show at a time, from the GUI thread.
#pragma once

#include <functional>
#include <string>

#include "platform/windows.h"

namespace plx::systools {

class SecureDesktop {
 public:
  // The virtual screen's size (the full-screen window's when either is 0) and the new desktop's name.
  explicit SecureDesktop(std::wstring desktop_name);
  virtual ~SecureDesktop();
  SecureDesktop(const SecureDesktop&) = delete;
  SecureDesktop& operator=(const SecureDesktop&) = delete;

  // The work to do while the new desktop is shown.
  virtual void on_desktop() = 0;

  // Captures the screen, runs the desktop thread and dispatches the caller's messages until it ends. True
  // when the thread ended with code 0.
  bool run();

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  bool capture_screen();
  static DWORD WINAPI desktop_thread(LPVOID self);
  // The thread's work; 0 or the Windows error of the step that failed.
  DWORD run_on_desktop();
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT paint(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  int width_ = 0;
  int height_ = 0;
  HBITMAP screenshot_ = nullptr;
  HDC memory_dc_ = nullptr;
  std::wstring desktop_name_;
};

// Runs `work` on a new desktop named `desktop_name` over the darkened screen; true when the desktop thread
// ended with code 0. The setup GUI calls it with "PxConsentDesktop" and its consent dialog.
bool show(std::function<void()> work, const std::wstring& desktop_name);

}  // namespace plx::systools
