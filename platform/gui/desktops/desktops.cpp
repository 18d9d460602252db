// Opening, creating and switching desktops, the window station, and the names and types of both.
#include "platform/gui/desktops/desktops.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gui/detail/desktop_objects.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

// The four rows are what GENERIC_READ, GENERIC_WRITE, GENERIC_EXECUTE and GENERIC_ALL turn into,
// in that order. GENERIC_READ, for one, becomes 0x0001 | 0x0100 | 0x0002 | 0x0200 = 0x0303 plus
// the standard read right.
constexpr GENERIC_MAPPING k_station_mapping = {
    WINSTA_ENUMDESKTOPS | WINSTA_ENUMERATE | WINSTA_READATTRIBUTES | WINSTA_READSCREEN | STANDARD_RIGHTS_READ,
    WINSTA_ACCESSCLIPBOARD | WINSTA_CREATEDESKTOP | WINSTA_WRITEATTRIBUTES | STANDARD_RIGHTS_WRITE,
    WINSTA_ACCESSGLOBALATOMS | WINSTA_EXITWINDOWS | STANDARD_RIGHTS_EXECUTE,
    WINSTA_ALL_ACCESS | STANDARD_RIGHTS_REQUIRED,
};

// Adds no data to the base object: the granted rights sit in the inherited `access`, and the name
// and type are answered from literals. Its C++ type is what tells a station handle from a desktop
// handle in the lookups below.
class station_object final : public object {
 public:
  object_kind kind() const override { return object_kind::other; }
};

// `lock` guards `handle`, which stays null until GetProcessWindowStation first opens it and
// becomes null again at a machine detach.
struct process_station {
  std::mutex lock;
  HWINSTA handle = nullptr;
};

process_station& station() {
  // Allocated once and not freed, so the lock stays valid for threads and hooks that still run
  // while statics are being destroyed.
  static auto* s = new process_station;
  return *s;
}

// After a detach the remembered handle value means nothing in the next machine's handle table.
// Clearing it makes the next GetProcessWindowStation open a new one.
const bool k_registered = [] {
  register_detach_hook([] {
    process_station& s = station();
    std::lock_guard<std::mutex> g(s.lock);
    s.handle = nullptr;
  });
  return true;
}();

HWINSTA open_station(ACCESS_MASK access, bool inherit) {
  auto obj = std::make_shared<station_object>();
  DWORD granted = access;
  MapGenericMask(&granted, &k_station_mapping);
  // Rights outside the station's own and the standard required ones are dropped without an error:
  // a request with SYNCHRONIZE succeeds, but the handle lacks that right.
  obj->access = granted & (WINSTA_ALL_ACCESS | STANDARD_RIGHTS_REQUIRED);
  return insert_handle(std::move(obj), inherit);
}

bool known_flags(DWORD flags) { return (flags & ~DF_ALLOWOTHERACCOUNTHOOK) == 0; }

HANDLE fail_handle(DWORD error) {
  SetLastError(error);
  return nullptr;
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// A NUL-terminated name into the caller's buffer, `needed` in bytes.
BOOL copy_text(const std::wstring& text, PVOID info, DWORD length, LPDWORD needed) {
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  // Written before the size check, so a first call with a null buffer fails yet still learns the
  // size. "Default" needs 8 units with its terminator, which is 16 bytes where wchar_t has two.
  if (needed) *needed = bytes;
  if (!info || length < bytes) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(info, text.c_str(), bytes);
  return TRUE;
}

}  // namespace

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

HDESK WINAPI OpenDesktopW(LPCWSTR name, DWORD flags, BOOL inherit, ACCESS_MASK desired_access) {
  if (!name || !*name || !known_flags(flags)) return fail_handle(ERROR_INVALID_PARAMETER);
  desktop_request request;
  request.name = name;
  request.access = desired_access;
  request.inherit = inherit != FALSE;
  return open_desktop(request);
}

HDESK WINAPI CreateDesktopW(LPCWSTR name, LPCWSTR device, PVOID devmode, DWORD flags, ACCESS_MASK desired_access,
                            LPSECURITY_ATTRIBUTES attributes) {
  // The order matters: the null test comes before the name is dereferenced or searched.
  if (device || devmode || !name || !*name || std::wcschr(name, L'\\') || !known_flags(flags)) {
    return fail_handle(ERROR_INVALID_PARAMETER);
  }
  // Stays empty unless the caller passes a descriptor, and then the request carries no security
  // pointer. It must outlive the open_desktop call, since the request only points to it.
  descriptor_bytes security;
  if (attributes && attributes->lpSecurityDescriptor &&
      !creator_descriptor(attributes->lpSecurityDescriptor, security)) {
    return nullptr;
  }
  desktop_request request;
  request.name = name;
  request.access = desired_access;
  request.inherit = attributes && attributes->bInheritHandle;
  request.create = true;
  if (!security.empty()) request.security = &security;
  return open_desktop(request);
}

HDESK WINAPI OpenInputDesktop(DWORD flags, BOOL inherit, ACCESS_MASK desired_access) {
  if (!known_flags(flags)) return fail_handle(ERROR_INVALID_PARAMETER);
  desktop_request request;
  // No name is given; the target alone selects the desktop.
  request.what = desktop_request::target::input;
  request.access = desired_access;
  request.inherit = inherit != FALSE;
  return open_desktop(request);
}

BOOL WINAPI SwitchDesktop(HDESK desktop) {
  auto target = lookup_desktop(desktop);
  if (!target) return FALSE;
  // Tests the rights stored with the handle when it was opened; the desktop's DACL is not
  // consulted again here.
  if (!(target->access & DESKTOP_SWITCHDESKTOP)) return fail(ERROR_ACCESS_DENIED);
  make_input_desktop(*target);
  return TRUE;
}

HWINSTA WINAPI GetProcessWindowStation() {
  (void)k_registered;
  process_station& s = station();
  std::lock_guard<std::mutex> g(s.lock);
  // Opened on first use under the lock, so two threads calling at once get the same handle. If
  // opening fails the field stays null and a later call tries again.
  if (!s.handle) {
    s.handle = open_station(WINSTA_ALL_ACCESS | STANDARD_RIGHTS_REQUIRED, false);
    if (s.handle) SetHandleInformation(s.handle, HANDLE_FLAG_PROTECT_FROM_CLOSE, HANDLE_FLAG_PROTECT_FROM_CLOSE);
  }
  return s.handle;
}

HWINSTA WINAPI OpenWindowStationW(LPCWSTR name, BOOL inherit, ACCESS_MASK desired_access) {
  if (!name) return fail_handle(ERROR_INVALID_PARAMETER);
  if (!plx::platform::iequals(name, L"WinSta0")) return fail_handle(ERROR_FILE_NOT_FOUND);
  // Every successful call makes a separate object with its own rights, so closing this handle
  // leaves the process's own one untouched.
  return open_station(desired_access, inherit != FALSE);
}

BOOL WINAPI CloseWindowStation(HWINSTA handle) {
  if (!lookup_handle_as<station_object>(handle)) return fail(ERROR_INVALID_HANDLE);
  process_station& s = station();
  std::lock_guard<std::mutex> g(s.lock);
  // Compares handle values, not stations: only the handle remembered by GetProcessWindowStation is
  // refused, while those from OpenWindowStationW can be closed.
  if (handle == s.handle) return fail(ERROR_BUSY);
  return remove_handle(handle) ? TRUE : FALSE;
}

// The handle is resolved before the index is looked at, so a bad handle gives ERROR_INVALID_HANDLE
// even when the index is unknown too.
BOOL WINAPI GetUserObjectInformationW(HANDLE object, int index, PVOID info, DWORD length, LPDWORD needed) {
  std::wstring name, type;
  if (auto desktop = lookup_handle_as<desktop_object>(object)) {
    name = desktop->name;
    type = L"Desktop";
  } else if (lookup_handle_as<station_object>(object)) {
    name = L"WinSta0";
    type = L"WindowStation";
  } else {
    return fail(ERROR_INVALID_HANDLE);
  }
  if (index == UOI_NAME) return copy_text(name, info, length, needed);
  if (index == UOI_TYPE) return copy_text(type, info, length, needed);
  return fail(ERROR_INVALID_PARAMETER);
}
