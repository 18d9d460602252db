// The access check of objects that keep a security descriptor (files, desktops): who the caller is, as its
// effective token tells, and which rights a descriptor's DACL and owner give that subject.
//
// The DACL is read as Windows reads it: entries in order, each right decided by the first allow or deny
// entry that names it for the subject (its user and enabled groups; deny-only groups only deny), generic
// rights in entries mapped through the object's mapping, inherit-only entries skipped. A missing (null)
// DACL grants every right.
//
// Thread safety: pure functions over their arguments; caller_subject() reads the calling thread's token.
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

// The calling thread's effective token: its impersonation token, else the process token.
access_subject caller_subject();

ACCESS_MASK dacl_access(const ACL* dacl, const access_subject& who, const GENERIC_MAPPING& mapping);

// dacl_access over the descriptor's DACL, plus READ_CONTROL and WRITE_DAC when the subject is its owner.
ACCESS_MASK descriptor_access(PSECURITY_DESCRIPTOR descriptor, const access_subject& who,
                              const GENERIC_MAPPING& mapping);

}  // namespace plx::platform::detail
