// The popup data exchange behaviour: mirrors one boolean engine setting into the checked state of its element
// while the element exists (a check box inside a popup, made when the popup opens and destroyed when it
// closes), and writes the state back when the element goes away. The element's "RW" names the setting: the
// property path is "pxcfg://" and the text after its first six characters; "read_only" turns it off. The
// value travels as text: "1" checked, "0" unchecked; read, any number of 1 or more is checked.
//
// Threading: GUI thread only (the engine's settings calls run there too).
#pragma once

#include "ui/behaviors/px_behav.h"

class PxBehav_PopupDataExchange : public PxBehav {
 public:
  static constexpr UINT kSubscription = 0x100;
  PxBehav_PopupDataExchange();

  void attached(HELEMENT element) override;
  void detached(HELEMENT element) override;
};
