// The access-key hints behaviour "accesskeys" that the master style sheet attaches to every page's root. At
// Alt it gives every control of the window (the root's document and its frames' documents) a letter or digit
// in its "accesskey" attribute, chosen from the control's label; 500 ms later each document's root draws a
// key cap with that character beside each label; the character (alone while the hints show, or with Alt)
// clicks its control. One object serves every element it is attached to; the window core sets its switches
// and the dialogs clear them from outside.
//
// Thread safety: the GUI thread only.
#pragma once

#include "platform/htmlayout_sdk.h"

class accesskeys : public htmlayout::behavior {
 public:
  static constexpr UINT kSubscription = 0x52;  // key, timer, draw
  static constexpr UINT kHintDelay = 500;      // ms from Alt to the caps
  static constexpr WORD kCapBitmap = 101;      // the cap's background: its first pixel column is stretched

  accesskeys() : htmlayout::behavior(kSubscription, "accesskeys") {}

  // Hides the hints: the window core and the dialogs call it from outside.
  void ClearHints() {
    active = false;
    visible = false;
  }

  // At a window's root: all switches off.
  void attached(HELEMENT element) override;
  // Alt, Esc and the keys' characters, at a window's root only.
  BOOL handle_key(HELEMENT element, HL_KEY_PARAMS& params) override;
  using htmlayout::event_handler::handle_timer;
  // The hint delay's one tick: the caps show.
  BOOL handle_timer(HELEMENT element) override;
  // The caps of the element's document's controls, over the page, while the hints show.
  BOOL handle_draw(HELEMENT element, HL_DRAW_PARAMS& params) override;

  bool active = false;   // keys assigned and accepted
  bool toggle = false;   // Alt pressed again while active
  bool visible = false;  // the hints are drawn

 private:
  void Hide(HELEMENT root);
};
