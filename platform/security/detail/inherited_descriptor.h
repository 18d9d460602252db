// The descriptor a new object takes from its parent container's, as Windows computes inheritance: files and
// folders below a folder, keys below a key.
//
// Thread safety: pure functions over their arguments and the calling thread's token; any thread.
#pragma once

#include "platform/security/detail/descriptor_image.h"

namespace plx::platform::detail {

// The self-relative descriptor of a child made by the calling thread's token below a parent whose own
// descriptor is `parent` (a container: a folder or a key): the entries the parent passes on (object and
// container inheritance, inherit-only, no-propagate; CREATOR OWNER and generic rights resolved for the child
// itself), owned by the caller's token owner with its primary group. A parent that passes on nothing gives
// the caller's default DACL: the owner and SYSTEM with `mapping`'s full rights. False when the parent has no
// DACL, or a null one, which passes on nothing.
bool inherited_descriptor(const descriptor_bytes& parent, bool container, const GENERIC_MAPPING& mapping,
                          descriptor_bytes& out);

}  // namespace plx::platform::detail
