// The components page's behaviour (res:groups, page 5): the destination folder with its check and picker, the
// install type and the component check boxes in up to four columns, every click evaluated by the engine.
//
// Threading: GUI thread only.
#pragma once

#include "ui/setup/pages/px_behav_setup.h"

class PxBehav_Groups : public PxBehav_Setup {
 public:
  static constexpr UINT kSubscription = 0x112;

  PxBehav_Groups();
  ~PxBehav_Groups() override;
};
