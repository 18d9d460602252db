// The intro page's behaviour (res:intro, page 1): the product's heading and the licence sentence, the express or
// customised installation, and the offer area (a local partner-offer page or the remote offer of the in-product-
// messaging server).
//
// Threading: GUI thread only.
#pragma once

#include "ui/setup/pages/px_behav_setup.h"

class PxBehav_Intro : public PxBehav_Setup {
 public:
  static constexpr UINT kSubscription = 0x116;

  PxBehav_Intro();
  ~PxBehav_Intro() override;
};
