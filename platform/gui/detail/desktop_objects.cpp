// Desktop objects of the kernel region: their records, lookup by name, creation, the access check on open,
// the input desktop and the descriptor kept for each.
#include "platform/gui/detail/desktop_objects.h"
#include "platform/gui/detail/window_desktop_link.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "platform/security/detail/access_check.h"
#include "platform/security/detail/accounts.h"
#include "platform/objects/detail/object_table.h"
#include "platform/base/errors.h"
#include "platform/memory/memory.h"
#include "platform/security/security.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

std::string key_prefix(DWORD session) { return "Desktop\\" + std::to_string(session) + "\\WinSta0\\"; }

DWORD caller_session() { return process_token()->identity().session; }

// The record of a live desktop object; nullptr for anything else.
shared_desktop* record_of(kernel_region& r, std::uint32_t index, std::uint32_t generation) {
  const shared_object* o = object_at(r, index, generation);
  if (!o || o->type != object_type::desktop) return nullptr;
  for (shared_desktop& d : r.desktops) {
    if (d.object == index + 1 && d.generation == generation) return &d;
  }
  return nullptr;
}

bool record_live(kernel_region& r, const shared_desktop& d) {
  return d.object != 0 && record_of(r, d.object - 1, d.generation) == &d;
}

// The named desktop of the session, after dropping references of dead processes; nullptr when none is left.
shared_object* find_desktop(kernel_region& r, DWORD session, std::wstring_view name, std::uint32_t& index) {
  const std::string prefix = key_prefix(session);
  for (const shared_desktop& d : r.desktops) {
    if (d.session != session || !record_live(r, d)) continue;
    const std::string_view key = r.names[d.object - 1];
    if (!key.starts_with(prefix) || !iequals(from_utf8(key.substr(prefix.size())), name)) continue;
    return find_named_object(r, std::string(key), index);
  }
  return nullptr;
}

// A new desktop without references (add one before the lock is released).
shared_object* make_desktop(kernel_region& r, DWORD session, std::wstring_view name, const descriptor_bytes& sd,
                            std::uint64_t id, std::uint32_t& index, DWORD& error) {
  error = ERROR_NO_SYSTEM_RESOURCES;
  shared_desktop* record = nullptr;
  for (shared_desktop& d : r.desktops) {
    if (!record_live(r, d)) {
      record = &d;
      break;
    }
  }
  if (!record) return nullptr;
  shared_object* o = allocate_object(r, object_type::desktop, key_prefix(session) + to_utf8(name), index);
  if (!o) return nullptr;
  std::memset(record, 0, sizeof(*record));
  record->object = index + 1;
  record->generation = o->generation;
  record->session = session;
  record->id = id;
  record->security_bytes = static_cast<std::uint32_t>(sd.size());
  std::memcpy(record->security, sd.data(), sd.size());
  error = ERROR_SUCCESS;
  return o;
}

// The session's "Default", made on first use with a reference of its own that no process drops.
shared_object* default_desktop(kernel_region& r, DWORD session, const descriptor_bytes& sd, std::uint32_t& index) {
  if (shared_object* o = find_desktop(r, session, L"Default", index)) return o;
  DWORD error = ERROR_SUCCESS;
  shared_object* o = make_desktop(r, session, L"Default", sd, 0, index, error);
  if (o) o->refs = 1;
  return o;
}

// The session's input desktop: the one marked, unless only dead processes held it, else "Default".
shared_object* input_desktop(kernel_region& r, DWORD session, const descriptor_bytes& default_sd,
                             std::uint32_t& index) {
  for (const shared_desktop& d : r.desktops) {
    if (d.input && d.session == session && record_live(r, d)) {
      // The lookup by name drops dead processes' references and frees the desktop if nothing else holds it.
      if (shared_object* o = find_named_object(r, std::string(r.names[d.object - 1]), index)) return o;
      break;
    }
  }
  return default_desktop(r, session, default_sd, index);
}

descriptor_bytes descriptor_from_sddl(const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ULONG size = 0;
  descriptor_bytes out;
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, &size)) {
    out.assign(static_cast<BYTE*>(sd), static_cast<BYTE*>(sd) + size);
    LocalFree(sd);
  }
  return out;
}

std::wstring all_access_to(const std::wstring& sid) { return L"(A;;0xF01FF;;;" + sid + L")"; }

descriptor_bytes default_desktop_descriptor(DWORD session) {
  std::wstring sddl = L"O:SYG:SYD:" + all_access_to(L"SY") + all_access_to(L"BA");
  if (const auto s = find_session(session)) {
    if (const auto who = session_user_identity(*s)) sddl += all_access_to(sid_string(as_sid(who->user)));
  }
  return descriptor_from_sddl(sddl);
}

// The rights a request is granted out of `allowed`, the rights the descriptor gives the caller; false when
// that falls short of what was asked. Rights beyond the desktop's are never allowed.
bool grant(ACCESS_MASK desired, ACCESS_MASK allowed, bool security_privilege, ACCESS_MASK& granted) {
  DWORD wanted = desired;
  MapGenericMask(&wanted, &k_desktop_mapping);
  const bool maximum = (wanted & MAXIMUM_ALLOWED) != 0;
  wanted &= ~MAXIMUM_ALLOWED;
  allowed &= k_desktop_all_access;
  if (security_privilege) allowed |= ACCESS_SYSTEM_SECURITY;
  if ((allowed & wanted) != wanted) return false;
  granted = maximum ? allowed : wanted;
  return granted != 0 || !maximum;
}

}  // namespace

desktop_object::desktop_object(std::shared_ptr<kernel_mapping> mapping, std::uint32_t index, std::uint32_t generation,
                               std::uint64_t desktop_id, std::wstring desktop_name)
    : kernel_object(std::move(mapping), object_place{index, generation, false}), id(desktop_id), name(std::move(desktop_name)) {}

std::shared_ptr<desktop_object> lookup_desktop(HANDLE handle) {
  auto desktop = std::dynamic_pointer_cast<desktop_object>(lookup_handle(handle));
  if (!desktop) SetLastError(ERROR_INVALID_HANDLE);
  return desktop;
}

bool creator_descriptor(PSECURITY_DESCRIPTOR given, descriptor_bytes& out) {
  const std::wstring user = sid_string(as_sid(caller_subject().user));
  out = descriptor_from_sddl(L"O:" + user + L"G:" + user + L"D:" + all_access_to(user) + all_access_to(L"SY") +
                             all_access_to(L"BA"));
  if (!given) return true;
  descriptor_bytes merged;
  if (const DWORD rc = overlay_descriptor(out, given, merged); rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return false;
  }
  out = std::move(merged);
  return true;
}

HANDLE open_desktop(const desktop_request& request) {
  // Everything that reads tokens or the profile happens before the kernel lock is taken.
  const access_subject who = caller_subject();
  const DWORD session = caller_session();
  const descriptor_bytes default_sd = default_desktop_descriptor(session);
  const bool security_privilege = token_privilege_enabled(SE_SECURITY_NAME);
  if (request.what == desktop_request::target::named &&
      key_prefix(session).size() + to_utf8(request.name).size() >= k_max_name_bytes) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  descriptor_bytes new_sd;
  if (request.create) {
    if (request.security) {
      new_sd = *request.security;
    } else if (!creator_descriptor(nullptr, new_sd)) {
      return nullptr;
    }
    if (new_sd.size() > k_max_desktop_security_bytes) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return nullptr;
    }
  }
  std::shared_ptr<kernel_mapping> mapping = kernel();
  std::uint32_t index = 0, generation = 0;
  std::uint64_t id = 0;
  std::string key;
  ACCESS_MASK granted = 0;
  bool existed = true;
  {
    kernel_lock lock(*mapping);
    kernel_region& r = lock.region();
    std::uint32_t ignored = 0;
    if (!default_desktop(r, session, default_sd, ignored)) {
      SetLastError(ERROR_NO_SYSTEM_RESOURCES);
      return nullptr;
    }
    shared_object* o = request.what == desktop_request::target::input
                           ? input_desktop(r, session, default_sd, index)
                           : find_desktop(r, session, request.name, index);
    if (!o && !request.create) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    const shared_desktop* record = o ? record_of(r, index, o->generation) : nullptr;
    if (o && !record) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    if (o) {
      const descriptor_bytes sd(record->security, record->security + record->security_bytes);
      const ACCESS_MASK allowed = descriptor_access(const_cast<BYTE*>(sd.data()), who, k_desktop_mapping);
      if (!grant(request.access, allowed, security_privilege, granted)) {
        if (!request.unchecked) {
          SetLastError(ERROR_ACCESS_DENIED);
          return nullptr;
        }
        granted = allowed & k_desktop_all_access;
      }
    } else {
      if (!grant(request.access, k_desktop_all_access, security_privilege, granted)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      DWORD error = ERROR_SUCCESS;
      o = make_desktop(r, session, request.name, new_sd, r.next_id++, index, error);
      if (!o) {
        SetLastError(error);
        return nullptr;
      }
      existed = false;
    }
    if (!reference_object(r, index, !existed)) {
      SetLastError(ERROR_NO_SYSTEM_RESOURCES);
      return nullptr;
    }
    generation = o->generation;
    id = record_of(r, index, generation)->id;
    key = r.names[index];
  }
  const std::wstring name = from_utf8(std::string_view(key).substr(key_prefix(session).size()));
  auto proxy = std::make_shared<desktop_object>(mapping, index, generation, id, name);
  proxy->access = granted;
  HANDLE handle = insert_handle(proxy, request.inherit);
  if (!handle) return nullptr;
  SetLastError(request.create && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

std::uint64_t input_desktop_id() {
  const DWORD session = caller_session();
  std::shared_ptr<kernel_mapping> mapping = kernel();
  kernel_lock lock(*mapping);
  kernel_region& r = lock.region();
  for (const shared_desktop& d : r.desktops) {
    if (!d.input || d.session != session || !record_live(r, d)) continue;
    // The lookup by name drops dead processes' references: a desktop only they held is no input desktop.
    std::uint32_t index = 0;
    const shared_object* o = find_named_object(r, std::string(r.names[d.object - 1]), index);
    if (!o) return 0;
    const shared_desktop* record = record_of(r, index, o->generation);
    return record ? record->id : 0;
  }
  return 0;
}

void make_input_desktop(const desktop_object& desktop) {
  kernel_lock lock(*desktop.mapping());
  kernel_region& r = lock.region();
  shared_desktop* target = record_of(r, desktop.index(), desktop.generation());
  if (!target) return;
  for (shared_desktop& d : r.desktops) {
    if (d.session == target->session) d.input = 0;
  }
  target->input = 1;
}

DWORD desktop_handle_security(HANDLE handle, SECURITY_INFORMATION info, PSID* owner, PSID* group, PACL* dacl,
                              PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
  auto desktop = lookup_desktop(handle);
  if (!desktop) return ERROR_INVALID_HANDLE;
  const ACCESS_MASK needed = access_to_read(info);
  if ((desktop->access & needed) != needed) return ERROR_ACCESS_DENIED;
  descriptor_bytes sd;
  {
    kernel_lock lock(*desktop->mapping());
    const shared_desktop* record = record_of(lock.region(), desktop->index(), desktop->generation());
    if (!record) return ERROR_INVALID_HANDLE;
    sd.assign(record->security, record->security + record->security_bytes);
  }
  return answer_descriptor_parts(sd, info, owner, group, dacl, sacl, descriptor);
}

DWORD set_desktop_handle_security(HANDLE handle, SECURITY_INFORMATION info, PSID owner, PSID group, PACL dacl,
                                  PACL sacl) {
  auto desktop = lookup_desktop(handle);
  if (!desktop) return ERROR_INVALID_HANDLE;
  const ACCESS_MASK needed = access_to_write(info);
  if ((desktop->access & needed) != needed) return ERROR_ACCESS_DENIED;
  kernel_lock lock(*desktop->mapping());
  shared_desktop* record = record_of(lock.region(), desktop->index(), desktop->generation());
  if (!record) return ERROR_INVALID_HANDLE;
  const descriptor_bytes current(record->security, record->security + record->security_bytes);
  descriptor_bytes next;
  if (const DWORD rc = replace_descriptor_parts(current, info, owner, group, dacl, sacl, next); rc != ERROR_SUCCESS) {
    return rc;
  }
  if (next.size() > k_max_desktop_security_bytes) return ERROR_NOT_ENOUGH_QUOTA;
  std::memcpy(record->security, next.data(), next.size());
  record->security_bytes = static_cast<std::uint32_t>(next.size());
  return ERROR_SUCCESS;
}

}  // namespace plx::platform::detail
