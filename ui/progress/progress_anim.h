// The progress bar behaviour: an element whose style class names "PxBehav_ProgressAnim" shows its value, a
// percentage, as the width of its first inner ".progress" element.
//
// Thread safety: the GUI thread of the element's window only.
#pragma once

#include "ui/behaviors/px_behav.h"

class PxBehav_ProgressAnim : public PxBehav {
 public:
  static constexpr UINT kSubscription = 0x310;

  PxBehav_ProgressAnim();

  // Sets the element's value to the integer 0.
  void attached(HELEMENT element) override;
  // The engine's set-value call resizes the ".progress" bar; every other call goes to the base.
  BOOL handle_method_call(HELEMENT element, HL_METHOD_PARAMS& params) override;
};
