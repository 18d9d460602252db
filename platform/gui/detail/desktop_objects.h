// Desktops as objects of the machine's kernel region: the proxies behind desktop handles, opening and creating
// desktops by name within the caller's session and window station with the access check, the session's input
// desktop, and the desktop halves of GetSecurityInfo / SetSecurityInfo.
//
// A desktop is an objects[] entry of type desktop named "Desktop\<session>\WinSta0\<name>" (its own spelling;
// names are matched case-insensitively), with a shared_desktop record for its id, security descriptor and
// input flag. It lives while a process holds a reference (a handle, or a thread set on it keeps the handle's
// proxy); a session's "Default" desktop is made on first use with one reference that nobody owns and so lives
// as long as the region. The caller's session is its process token's.
//
// Thread safety: any thread; the functions take the kernel lock themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/security/detail/descriptor_image.h"
#include "platform/gui/desktops/desktops.h"
#include "platform/objects/detail/object_kernel.h"
#include "platform/objects/object_security.h"

namespace plx::platform::detail {

// Desktop rights as the generic rights map to them.
constexpr ACCESS_MASK k_desktop_all_access = 0x01FF | STANDARD_RIGHTS_REQUIRED;
constexpr GENERIC_MAPPING k_desktop_mapping = {
    DESKTOP_ENUMERATE | DESKTOP_READOBJECTS | STANDARD_RIGHTS_READ,
    DESKTOP_CREATEWINDOW | DESKTOP_CREATEMENU | DESKTOP_HOOKCONTROL | DESKTOP_JOURNALRECORD |
        DESKTOP_JOURNALPLAYBACK | DESKTOP_WRITEOBJECTS | STANDARD_RIGHTS_WRITE,
    DESKTOP_SWITCHDESKTOP | STANDARD_RIGHTS_EXECUTE,
    k_desktop_all_access,
};

class desktop_object final : public kernel_object {
 public:
  desktop_object(std::shared_ptr<kernel_mapping> mapping, std::uint32_t index, std::uint32_t generation,
                 std::uint64_t id, std::wstring name);
  object_kind kind() const override { return object_kind::other; }
  // Desktops are not waitable; their handles never carry SYNCHRONIZE.
  bool signalled(kernel_region&) override { return false; }
  acquire_result acquire(kernel_region&) override { return acquire_result::acquired; }

  const std::uint64_t id;   // 0 for the session's "Default", else unique on the machine
  const std::wstring name;  // the desktop's own spelling
};

// The desktop behind a handle; nullptr with ERROR_INVALID_HANDLE as the last error otherwise.
std::shared_ptr<desktop_object> lookup_desktop(HANDLE handle);

struct desktop_request {
  enum class target { named, input } what = target::named;
  std::wstring name;
  ACCESS_MASK access = 0;
  bool inherit = false;
  bool create = false;                       // make the named desktop when it does not exist
  const descriptor_bytes* security = nullptr;  // a new desktop's descriptor; null: the creator's default
  bool unchecked = false;  // grant what the DACL allows, even nothing (the process's initial handle)
};

// A handle to the desktop of the caller's session the request names, after the access check of an existing
// desktop against the caller's effective token; the creator of a new one gets what it asked for. nullptr with
// the last error on failure (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_NO_SYSTEM_RESOURCES,
// ERROR_NOT_ENOUGH_QUOTA for a descriptor past the region's bound); else the last error is ERROR_ALREADY_EXISTS
// when `create` met an existing desktop, 0 otherwise.
HANDLE open_desktop(const desktop_request& request);

// The caller's session's default descriptor for a desktop the caller makes: owner its user, GENERIC_ALL to
// the user, SYSTEM and Administrators; `given` (a descriptor in either form, may be null) replaces the parts
// it has. false with the last error for a descriptor that is not valid.
bool creator_descriptor(PSECURITY_DESCRIPTOR given, descriptor_bytes& out);

// Makes the desktop its session's input desktop.
void make_input_desktop(const desktop_object& desktop);

// GetSecurityInfo and SetSecurityInfo (platform/objects/object_security.h) for a desktop handle.
DWORD desktop_handle_security(HANDLE handle, SECURITY_INFORMATION info, PSID* owner, PSID* group, PACL* dacl,
                              PACL* sacl, PSECURITY_DESCRIPTOR* descriptor);
DWORD set_desktop_handle_security(HANDLE handle, SECURITY_INFORMATION info, PSID owner, PSID group, PACL dacl,
                                  PACL sacl);

}  // namespace plx::platform::detail
