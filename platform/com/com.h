// COM initialisation of threads: each thread's apartment (single-threaded or multi-threaded) with its
// initialisation count, as CoInitializeEx and CoUninitialize keep it, and the generic HRESULT codes. The
// machine's COM objects are in com_objects.h.
//
// Thread safety: every function acts on the calling thread's state only.
#pragma once

#include "platform/base/types.h"

enum COINIT : DWORD {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8,
};

constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106);
constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108);  // the object's server went
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3);

// The GUID of a braced text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; CO_E_CLASSSTRING for any other text.
HRESULT WINAPI CLSIDFromString(LPCWSTR text, CLSID* clsid);
// A random (version 4) GUID.
HRESULT WINAPI CoCreateGuid(GUID* guid);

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
