#include "platform/com/com.h"

#include "platform/machine/environment/known_folders.h"

namespace {

struct apartment_state {
  unsigned count = 0;
  bool multithreaded = false;
};

thread_local apartment_state apartment;

}  // namespace

HRESULT WINAPI CoInitializeEx(LPVOID reserved, DWORD co_init) {
  constexpr DWORD known = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;
  if (reserved || (co_init & ~known)) return E_INVALIDARG;
  const bool multithreaded = (co_init & COINIT_APARTMENTTHREADED) == 0;
  if (apartment.count == 0) {
    apartment.count = 1;
    apartment.multithreaded = multithreaded;
    return S_OK;
  }
  if (apartment.multithreaded != multithreaded) return RPC_E_CHANGED_MODE;
  ++apartment.count;
  return S_FALSE;
}

void WINAPI CoUninitialize() {
  if (apartment.count > 0) --apartment.count;
}

namespace plx::platform {

unsigned com_initialization_count() { return apartment.count; }

}  // namespace plx::platform
