// The four reference-counted initialisation levels of the root library, from the bottom: the core (OS and
// processor detection, brand, allocation hooks), the dynamic imports (entry points resolved by name, native
// architecture, processor counts, the self-protection device, the mapping lock), the base library (its
// locks, the folder set, the mapping parameters) and the OS layer (the system folder variable, the shared
// lock, the folders). Each higher level starts the lower one it needs; every successful start is matched
// by one release of the same level. Functions return Windows error codes (0 on success).
//
// Threading: the core and base-library counts are meant for the process's start-up and shut-down thread;
// the dynamic imports are serialised by the core lock and the OS layer by the base lock (both recursive).
#pragma once

#include "base/linkage/module_weak.h"
#include "platform/base/types.h"

namespace plx::root {

class CLockCS;

// Mode 1 starts or references, 0 releases, others do nothing. 8 when the core lock cannot be allocated.
DWORD InitCore(int mode);
// Repeats the OS-version and processor detection and publishes CpuInfo and the allocation hooks when the
// low byte of `flag` is non-zero. No reference count. Returns false.
bool init_digest_engines(int flag);
// Bit 0 of `mode` skips the self-protection device and the runtime locale.
DWORD InitDynamicImports(int mode);
DWORD ReleaseDynamicImports();
DWORD InitBaseLibrary(int mode);
// Mode bits: 0 as for the dynamic imports, 1 folders are only looked up, 2 no folder is created.
DWORD InitOsLayer(int mode);
DWORD ReleaseOsLayer();

// State of the levels, for their users and tests.
LONG CoreReferenceCount();
LONG DynamicImportsReferenceCount();
LONG BaseLibraryReferenceCount();
LONG OsLayerReferenceCount();
// The self-protection device handle, INVALID_HANDLE_VALUE while not open.
HANDLE SelfProtectionDevice();
// The OS layer's shared lock; null while the OS layer is stopped.
CLockCS* SharedLock();

namespace detail {
// Resolves the folder set and the product folders at the OS-layer start; defined by the product-folder library.
// In a module that does not link it the reference stays null and the folder set stays empty: deliverables
// link the target plx_root_os_layer, which binds it.
PLX_MODULE_WEAK void ResolveOsLayerFolders(int mode);
}  // namespace detail

}  // namespace plx::root
