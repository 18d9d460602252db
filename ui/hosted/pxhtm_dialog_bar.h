// A dialog bar: an HTML dialog meant to be hosted by an element of type "PxHtm_DialogBar". The framework
// builds one for such an element and discards it at once (hosting a bar in a page is not offered), so the
// element shows nothing; the bar keeps its owner element (used while it holds it) and owner core. Were its
// window made, it would show "IDR_HTM_FW_DLG_BAR" (no such page ships) in a child host, run element
// commands through the command executor alone, and tear off into a floating tool window when dragged.
//
// Threading: the GUI thread of its owner core.
#pragma once

#include "ui/dialog/pxhtm_dialog.h"

class PxHtm_DialogBar : public PxHtm_Dialog {
 public:
  // Construction flags 0x83, no parent, no page base name, no host services.
  static constexpr UINT kFlags = 0x83;
  static constexpr wchar_t kPageName[] = L"IDR_HTM_FW_DLG_BAR";

  PxHtm_DialogBar();
  ~PxHtm_DialogBar() override;

  // Uses `element` and unuses the one it replaces.
  void SetOwnerElement(HELEMENT element);
  HELEMENT OwnerElement() const { return owner_element_; }

  BOOL OnInitDialog() override;

  PxHtm_Base* m_OwnerCore = nullptr;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  // Leaves the owner's page for a floating tool window at `rect` (screen coordinates).
  void TearOff(const RECT& rect);

  HELEMENT owner_element_ = nullptr;
};
