// COM initialisation of threads: each thread's apartment (single-threaded or multi-threaded) with its
// initialisation count, as CoInitializeEx and CoUninitialize keep it. No COM objects live here yet.
//
// Thread safety: every function acts on the calling thread's state only.
#pragma once

#include "platform/types.h"

enum COINIT : DWORD {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8,
};

constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3);

// The GUID of a braced text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; CO_E_CLASSSTRING for any other text.
HRESULT WINAPI CLSIDFromString(LPCWSTR text, CLSID* clsid);

// S_OK for the first initialisation of the thread, S_FALSE for a further one in the same model (each needs its
// CoUninitialize), RPC_E_CHANGED_MODE when the thread is in the other model (nothing to undo), E_INVALIDARG for
// a reserved pointer or unknown flags.
HRESULT WINAPI CoInitializeEx(LPVOID reserved, DWORD co_init);
// Undoes one successful initialisation of the calling thread; nothing when it has none.
void WINAPI CoUninitialize();

namespace plx::platform {

// The calling thread's COM initialisation count (0 when it is not initialised), for tests.
unsigned com_initialization_count();

}  // namespace plx::platform
