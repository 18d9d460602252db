#include "ui/resources_urls/data_loader.h"

#include "ui/resources_urls/res_loader.h"

BOOL CALLBACK ResDataLoader(HWND window, LPCWSTR uri, UINT kind, LPVOID) {
  const ResLoader loader(uri, kind);
  if (!loader.Succeeded()) return FALSE;
  HTMLayoutDataReady(window, uri, loader.Bytes(), loader.Size());
  return TRUE;
}

bool ApplyMasterStyleSheet() {
  const ResLoader sheet(L"res:common.css", kResStyle);
  if (!sheet.Succeeded()) return false;
  HTMLayoutSetDataLoader(&ResDataLoader, nullptr);
  HTMLayoutAppendMasterCSS(sheet.Bytes(), sheet.Size());
  return true;
}
