// A dialog bar: an HTML dialog meant to be hosted by an element of type "PxHtm_DialogBar". The framework
// builds one for such an element and discards it at once (hosting a bar in a page is not offered), so the
// element shows nothing; the bar keeps its owner element (used while it holds it) and owner core.
//
// Threading: the GUI thread of its owner core.
#pragma once

#include "ui/dialog/pxhtm_dialog.h"

class PxHtm_DialogBar : public PxHtm_Dialog {
 public:
  // Construction flags 0x83, no parent, no page base name, no host services.
  static constexpr UINT kFlags = 0x83;

  PxHtm_DialogBar();
  ~PxHtm_DialogBar() override;

  // Uses `element` and unuses the one it replaces.
  void SetOwnerElement(HELEMENT element);
  HELEMENT OwnerElement() const { return owner_element_; }

  PxHtm_Base* m_OwnerCore = nullptr;

 private:
  HELEMENT owner_element_ = nullptr;
};
