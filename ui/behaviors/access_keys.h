// The access-key hints behaviour "accesskeys" that the master style sheet attaches to every page's root: its
// active, toggle and visible switches, which the window core sets and the dialogs clear. Key assignment and
// drawing come with the setup GUI; until then it handles no event.
//
// Thread safety: the GUI thread only.
#pragma once

#include "platform/htmlayout_sdk.h"

class accesskeys : public htmlayout::behavior {
 public:
  static constexpr UINT kSubscription = 0x52;  // key, timer, draw

  accesskeys() : htmlayout::behavior(kSubscription, "accesskeys") {}

  // Hides the hints: the window core and the dialogs call it from outside.
  void ClearHints() {
    active = false;
    visible = false;
  }

  bool active = false;   // keys assigned and accepted
  bool toggle = false;   // Alt pressed again while active
  bool visible = false;  // the hints are drawn
};
