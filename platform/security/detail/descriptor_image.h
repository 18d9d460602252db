// Security descriptors kept as bytes by the families that store them (files in an extended attribute,
// desktops in the kernel region): checking a stored image, replacing the parts a Set*SecurityInfo call
// names, and answering a Get*SecurityInfo call from an image.
//
// Thread safety: pure functions over their arguments; any thread.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/objects/object_security.h"
#include "platform/security/security_descriptors.h"

namespace plx::platform::detail {

using descriptor_bytes = std::vector<BYTE>;

// The self-relative image of a descriptor written in SDDL; empty when the text is not one.
descriptor_bytes descriptor_from_sddl(const wchar_t* sddl);

// Whether a self-relative descriptor's parts all lie inside its bytes.
bool well_formed_descriptor(const BYTE* data, std::size_t size);
inline bool well_formed_descriptor(const descriptor_bytes& sd) { return well_formed_descriptor(sd.data(), sd.size()); }

// A descriptor given in either form as self-relative bytes; false (ERROR_INVALID_SECURITY_DESCR in `error`)
// when it is not a valid descriptor.
bool self_relative_image(PSECURITY_DESCRIPTOR descriptor, descriptor_bytes& out, DWORD& error);

// `current` (self-relative) with the parts that `info` names replaced by the given ones, self-relative. A DACL
// keeps its protection unless PROTECTED_ / UNPROTECTED_DACL_SECURITY_INFORMATION says otherwise; a SACL or
// label part sets the SACL. Returns ERROR_SUCCESS or the failure.
DWORD replace_descriptor_parts(const descriptor_bytes& current, SECURITY_INFORMATION info, PSID owner, PSID group,
                               PACL dacl, PACL sacl, descriptor_bytes& out);

// `base` with every part that `given` (either form) has put in its place: its owner and group when set, its
// DACL and SACL when present. ERROR_INVALID_SECURITY_DESCR for a `given` that is not a valid descriptor.
DWORD overlay_descriptor(const descriptor_bytes& base, PSECURITY_DESCRIPTOR given, descriptor_bytes& out);

// The answer of Get*SecurityInfo: the parts `info` names, pointing into a LocalAlloc'd copy of `sd` that goes
// to `*descriptor`; the parts not asked for are set to null. ERROR_INVALID_PARAMETER when a part is asked for
// without `descriptor`, which would leave it pointing nowhere.
DWORD answer_descriptor_parts(const descriptor_bytes& sd, SECURITY_INFORMATION info, PSID* owner, PSID* group,
                              PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor);

// The handle rights that reading (GetSecurityInfo) and writing (SetSecurityInfo) the parts `info` names need:
// READ_CONTROL, WRITE_DAC for the DACL, WRITE_OWNER for owner, group and label, ACCESS_SYSTEM_SECURITY for
// the SACL.
ACCESS_MASK access_to_read(SECURITY_INFORMATION info);
ACCESS_MASK access_to_write(SECURITY_INFORMATION info);

}  // namespace plx::platform::detail
