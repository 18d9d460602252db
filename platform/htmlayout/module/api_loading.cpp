// Exported functions: the window's callback, the data loader, supplied data and element data requests.
#include "platform/htmlayout/loading/document_loader.h"
#include "platform/htmlayout/module/api_checks.h"

using namespace plx::htmlayout;

extern "C" {

HLRESULT WINAPI HTMLayoutSetCallback(HWND window, HL_NOTIFY_CALLBACK callback, LPVOID param) {
  view* v = nullptr;
  if (const HLRESULT r = check_window(window, v, true); r != HL_OK) return r;
  v->callback = callback;
  v->callback_param = param;
  return HL_OK;
}

void WINAPI HTMLayoutSetDataLoader(HL_DATA_LOADER loader, LPVOID param) { set_data_loader(loader, param); }

BOOL WINAPI HTMLayoutDataReady(HWND window, LPCWSTR, const BYTE* data, DWORD size) {
  view* v = nullptr;
  if (check_window(window, v) != HL_OK || v->loads.empty() || (!data && size)) return FALSE;
  view::pending_load& pending = *v->loads.back();
  pending.data.assign(reinterpret_cast<const char*>(data), data ? size : 0);
  pending.supplied = true;
  return TRUE;
}

HLRESULT WINAPI HTMLayoutRequestElementData(HELEMENT handle, LPCWSTR url, UINT kind, HELEMENT initiator_handle) {
  element* e = nullptr;
  element* initiator = nullptr;
  if (!url || kind > HLRT_DATA_CURSOR) return HL_BAD_PARAMETER;
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  if (initiator_handle && check_element(initiator_handle, initiator) != HL_OK) return HL_INVALID_HANDLE;
  if (!e->owner) return HL_NOT_IN_DOCUMENT;
  return request_element_data(*e->owner, *e, url, kind, initiator);
}

}  // extern "C"
