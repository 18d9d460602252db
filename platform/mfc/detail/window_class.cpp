// Registration of the framework's window class.
#include "platform/mfc/detail/window_class.h"

#include <mutex>

#include "platform/mfc/cwnd.h"

namespace {

constexpr const wchar_t* k_class_name = L"AfxWnd";

std::mutex& registration_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

namespace plx::mfc::detail {

LPCWSTR framework_window_class() {
  AFX_MODULE_STATE* state = AfxGetModuleState();
  std::lock_guard<std::mutex> guard(registration_lock());
  const HINSTANCE instance = state->m_hCurrentInstanceHandle;
  if (state->m_bWndClassRegistered && state->m_hWndClassInstance == instance) return k_class_name;
  WNDCLASSW c{};
  c.lpfnWndProc = AfxWndProc;
  c.hInstance = instance;
  c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  c.lpszClassName = k_class_name;
  if (!RegisterClassW(&c) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
  state->m_bWndClassRegistered = true;
  state->m_hWndClassInstance = instance;
  return k_class_name;
}

void unregister_window_class(AFX_MODULE_STATE* state) {
  std::lock_guard<std::mutex> guard(registration_lock());
  if (state->m_bWndClassRegistered && UnregisterClassW(k_class_name, state->m_hWndClassInstance)) {
    state->m_bWndClassRegistered = false;
    state->m_hWndClassInstance = nullptr;
  }
}

}  // namespace plx::mfc::detail
