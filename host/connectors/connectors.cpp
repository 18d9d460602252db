// The host program's connectors, exported by name (and ordinal) from the main program, where every module of
// the process looks them up: the process-storage allocation pair and the exit-callback registration.
#include "host/connectors/callback_store.h"
#include "host/connectors/on_exit_callback_store.h"
#include "platform/memory/memory.h"
#include "platform/modules/modules.h"

extern "C" LPVOID plx_process_storage_allocate_connector(HANDLE heap, DWORD flags, SIZE_T bytes) {
  return HeapAlloc(heap, flags, bytes);
}

extern "C" BOOL plx_process_storage_deallocate_connector(HANDLE heap, DWORD flags, LPVOID memory) {
  return HeapFree(heap, flags, memory);
}

extern "C" plx::storage::callback_cookie_holder_ifc* onexit_register_connector_dorad_2(
    plx::storage::exit_callback callback, void* data, HINSTANCE module, unsigned priority) {
  std::shared_ptr<plx::storage::callback_store> store = plx::storage::callback_store::instance();
  if (!store) return nullptr;
  const unsigned cookie = store->register_callback(callback, data, module, priority);
  return new plx::storage::callback_cookie_holder(cookie, store);
}

PLX_EXPORT_ORDINAL("plx_process_storage_allocate_connector", 1, plx_process_storage_allocate_connector);
PLX_EXPORT_ORDINAL("plx_process_storage_deallocate_connector", 2, plx_process_storage_deallocate_connector);
PLX_EXPORT_ORDINAL("onexit_register_connector_dorad_2", 4, onexit_register_connector_dorad_2);
