// The OS-layer level: the system folder variable, the dynamic imports, the shared lock and the folders.
#include <cstdlib>
#include <new>

#include "base/root/levels_state.h"
#include "base/root/locks.h"
#include "base/root/root_init.h"
#include "platform/machine/environment/environment.h"
#include "platform/base/errors.h"
#include "platform/files/file_paths.h"
#include "platform/machine/time/time.h"

namespace plx::root {

namespace levels {
LONG os_count = 0;
DWORD os_flags = 0;
CLockCS* shared_lock = nullptr;
}  // namespace levels

namespace {

// An unset or unexpanded %SystemRoot% would send every system path astray; take the Windows folder.
void repair_system_root() {
  wchar_t expanded[MAX_PATH];
  const DWORD n = ExpandEnvironmentStringsW(L"%SystemRoot%", expanded, MAX_PATH);
  if (n != 0 && n <= MAX_PATH && expanded[0] != L'\0' && expanded[0] != L'%') return;
  wchar_t windows[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  if (length > 0 && length < MAX_PATH) SetEnvironmentVariableW(L"SystemRoot", windows);
}

// Folder resolution of the OS layer: the folder set and the product folders. Their failures never fail
// the start.
void resolve_os_layer_folders(int mode) {
  if (detail::ResolveOsLayerFolders) detail::ResolveOsLayerFolders(mode);
}

// Under the base lock. True when the caller must release the base library after leaving the lock.
bool release_os_layer_locked() {
  using namespace levels;
  if (os_count <= 0) {
    os_count = 0;
    return false;
  }
  if (--os_count != 0) return false;
  if (shared_lock) shared_lock->destroy(true);
  shared_lock = nullptr;
  if (os_flags & kOsHoldsDynamicImports) {
    os_flags &= ~kOsHoldsDynamicImports;
    ReleaseDynamicImports();
  }
  if (os_flags & kOsStartedBaseLibrary) {
    os_flags &= ~kOsStartedBaseLibrary;
    return true;
  }
  return false;
}

DWORD start_os_layer(int mode) {
  using namespace levels;
  std::srand(GetTickCount());
  repair_system_root();
  if (const DWORD error = InitDynamicImports(mode)) return error;
  os_flags |= kOsHoldsDynamicImports;
  shared_lock = new (std::nothrow) CLockCS();
  if (!shared_lock || !shared_lock->valid()) return ERROR_NOT_ENOUGH_MEMORY;
  resolve_os_layer_folders(mode);
  return 0;
}

}  // namespace

DWORD InitOsLayer(int mode) {
  using namespace levels;
  if (!base_lock) {
    if (const DWORD error = InitBaseLibrary(1)) return error;
    os_flags |= kOsStartedBaseLibrary;
  }
  EnterCriticalSection(base_lock);
  DWORD result = 0;
  bool release_base = false;
  if (++os_count == 1) {
    result = start_os_layer(mode);
    if (result != 0) release_base = release_os_layer_locked();
  }
  LeaveCriticalSection(base_lock);
  if (release_base) InitBaseLibrary(0);
  return result;
}

DWORD ReleaseOsLayer() {
  using namespace levels;
  if (!base_lock) {
    os_count = 0;
    return 0;
  }
  EnterCriticalSection(base_lock);
  const bool release_base = release_os_layer_locked();
  LeaveCriticalSection(base_lock);
  if (release_base) InitBaseLibrary(0);
  return 0;
}

LONG OsLayerReferenceCount() { return levels::os_count; }
CLockCS* SharedLock() { return levels::shared_lock; }

}  // namespace plx::root
