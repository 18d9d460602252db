// The access check of objects that keep a security descriptor (files, desktops): who the caller is, as its
// effective token tells, and which rights a descriptor's DACL and owner give that subject.
//
// The DACL is read as Windows reads it: entries in order, each right decided by the first allow or deny
// entry that names it for the subject (its user and enabled groups; deny-only groups only deny), generic
// rights in entries mapped through the object's mapping, inherit-only entries skipped. A missing (null)
// DACL grants every right.
//
// Thread safety: pure functions over their arguments; caller_subject() reads the calling thread's token, or
// SYSTEM's while the thread is inside a system_scope.
#pragma once

#include <vector>

#include "platform/security/detail/security_token.h"
#include "platform/objects/object_security.h"
#include "platform/security/security_descriptors.h"

namespace plx::platform::detail {

struct access_subject {
  sid_image user;
  std::vector<sid_image> allow_and_deny;  // the user and the enabled groups
  std::vector<sid_image> deny_only;

  // Whether `sid` is the user or one of the enabled groups.
  bool is(const void* sid) const;
};

// The calling thread's effective token: its impersonation token, else the process token; SYSTEM's token
// inside a system_scope.
access_subject caller_subject();

// Marks the calling thread, for the scope's life, as acting for one of the machine's own components (the
// service manager, the device installer, the task scheduler, the installer service). On Windows those run
// in SYSTEM processes and touch the registry and files as SYSTEM, whoever asked them; here they run on the
// caller's thread, so the access checks see SYSTEM instead. Their own checks of the caller come first and
// stay outside the scope. Scopes nest; a scope belongs to its thread.
class system_scope {
 public:
  system_scope();
  ~system_scope();
  system_scope(const system_scope&) = delete;
  system_scope& operator=(const system_scope&) = delete;
};

ACCESS_MASK dacl_access(const ACL* dacl, const access_subject& who, const GENERIC_MAPPING& mapping);

// dacl_access over the descriptor's DACL, plus READ_CONTROL and WRITE_DAC when the subject is its owner.
ACCESS_MASK descriptor_access(PSECURITY_DESCRIPTOR descriptor, const access_subject& who,
                              const GENERIC_MAPPING& mapping);

}  // namespace plx::platform::detail
