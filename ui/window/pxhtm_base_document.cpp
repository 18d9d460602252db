// A document that finished loading: its root attributes, the document-ready state, the dump.
#include "ui/window/pxhtm_base.h"

LRESULT PxHtm_Base::OnDocumentLoaded(UINT root_uid) {
  InitDocument(root_uid);
  return 0;
}

LRESULT PxHtm_Base::OnDocumentComplete(UINT) {
  m_DocumentReady = true;
  return 0;
}

DWORD PxHtm_Base::InitDocument(UINT) { return 0; }

void PxHtm_Base::DumpHtml() {}
