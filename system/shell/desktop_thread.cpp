// The secure desktop's thread: locks the default desktop against switching, creates and shows the new desktop
// with its overlay window, runs the work there and undoes every step again, also after a failure.
#include <exception>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/gui/desktops/desktops.h"
#include "system/shell/secure_desktop.h"

#define DESKTOP_SITE ::plx::log::LogSite("system", "5C0E93B4", __LINE__)

namespace plx::systools {

namespace {

constexpr wchar_t k_window_class[] = L"PxConsentWindowClass";

[[noreturn]] void fail(DWORD code, const char* text) { throw exceptions::error(static_cast<int>(code), text); }
[[noreturn]] void fail(const char* text) { fail(GetLastError(), text); }

// Everything the thread made or changed, undone in reverse by the destructor.
struct desktop_session {
  HDESK default_desktop = nullptr;
  PSECURITY_DESCRIPTOR old_security = nullptr;
  PACL old_dacl = nullptr;
  PSID everyone = nullptr;
  PACL new_dacl = nullptr;
  bool access_changed = false;
  HDESK thread_desktop = nullptr;
  HDESK new_desktop = nullptr;
  bool thread_moved = false;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  bool class_registered = false;
  HWND window = nullptr;
  bool shown = false;

  desktop_session() = default;
  desktop_session(const desktop_session&) = delete;
  desktop_session& operator=(const desktop_session&) = delete;

  ~desktop_session() {
    if (shown) SwitchDesktop(default_desktop);
    if (access_changed) {
      const DWORD rc = SetSecurityInfo(default_desktop, SE_WINDOW_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                       old_dacl, nullptr);
      if (rc != ERROR_SUCCESS) {
        plx::log::Error(DESKTOP_SITE, "Unable to restore the security info of the default desktop, error {}", rc);
      }
    }
    // The window goes before the thread leaves its desktop: a thread that owns windows cannot change desktops.
    if (window) DestroyWindow(window);
    if (thread_moved && !SetThreadDesktop(thread_desktop)) {
      plx::log::Error(DESKTOP_SITE, "Unable to restore the thread's desktop, error {}", GetLastError());
    }
    if (class_registered) UnregisterClassW(k_window_class, instance);
    if (new_desktop) CloseDesktop(new_desktop);
    if (default_desktop) CloseDesktop(default_desktop);
    if (everyone) FreeSid(everyone);
    if (old_security) LocalFree(old_security);
    if (new_dacl) LocalFree(new_dacl);
  }
};

void deny_switching(desktop_session& s) {
  s.default_desktop = OpenDesktopW(L"default", 0, FALSE, GENERIC_ALL);
  if (!s.default_desktop) fail("Unable to open the default desktop!");
  DWORD rc = GetSecurityInfo(s.default_desktop, SE_WINDOW_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                             &s.old_dacl, nullptr, &s.old_security);
  if (rc != ERROR_SUCCESS) fail(rc, "Unable to get the security info for the default desktop!");
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &s.everyone)) {
    fail("Unable to allocate and initialize a sid!");
  }
  EXPLICIT_ACCESS_W deny{};
  deny.grfAccessPermissions = DESKTOP_SWITCHDESKTOP;
  deny.grfAccessMode = DENY_ACCESS;
  deny.grfInheritance = NO_INHERITANCE;
  deny.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  deny.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  deny.Trustee.ptstrName = static_cast<LPWSTR>(s.everyone);
  rc = SetEntriesInAclW(1, &deny, s.old_dacl, &s.new_dacl);
  if (rc != ERROR_SUCCESS) fail(rc, "Unable to set the entries in acl!");
  rc = SetSecurityInfo(s.default_desktop, SE_WINDOW_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, s.new_dacl,
                       nullptr);
  if (rc != ERROR_SUCCESS) fail(rc, "Unable to set security info to the default desktop!");
  s.access_changed = true;
}

}  // namespace

DWORD SecureDesktop::run_on_desktop() {
  try {
    desktop_session s;
    deny_switching(s);
    s.thread_desktop = GetThreadDesktop(GetCurrentThreadId());
    if (!s.thread_desktop) fail("Unable to get current thread's desktop!");
    s.new_desktop = CreateDesktopW(desktop_name_.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (!s.new_desktop) fail("Unable to create a new desktop!");
    if (!SetThreadDesktop(s.new_desktop)) fail("Unable to set the new desktop to current thread!");
    s.thread_moved = true;

    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &SecureDesktop::window_procedure;
    window_class.hInstance = s.instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = k_window_class;
    if (RegisterClassExW(&window_class)) {
      s.class_registered = true;
    } else if (GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      fail("Unable to register an overlay window class!");
    }
    s.window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, k_window_class, L"", WS_POPUP, 0, 0, width_,
                               height_, nullptr, nullptr, s.instance, this);
    if (!s.window) fail("Unable to create an overlay window!");
    ShowWindow(s.window, SW_SHOW);

    // The work is never run on a desktop the user cannot see.
    if (!SwitchDesktop(s.new_desktop)) fail("Unable to switch to the new desktop!");
    s.shown = true;
    on_desktop();
    return ERROR_SUCCESS;  // the session switches back first as it undoes its steps
  } catch (const exceptions::detail::base& e) {
    plx::log::Error(DESKTOP_SITE, "{}", e.what());
    // A step that failed without an error code must not read as success.
    return e.code() != 0 ? static_cast<DWORD>(e.code()) : ERROR_GEN_FAILURE;
  } catch (const std::exception& e) {
    plx::log::Error(DESKTOP_SITE, "The work on the secure desktop failed: {}", e.what());
    return ERROR_GEN_FAILURE;
  } catch (...) {
    plx::log::Error(DESKTOP_SITE, "The work on the secure desktop failed with an unknown exception");
    return ERROR_GEN_FAILURE;
  }
}

}  // namespace plx::systools
