// The result page's behaviour (res:outro, page 3): the outcome of the operation (success, a missing connection, or
// the failure with its code and name), the restart choice and the setup log.
//
// Threading: GUI thread only.
#pragma once

#include "ui/setup/pages/px_behav_setup.h"

class PxBehav_Outro : public PxBehav_Setup {
 public:
  static constexpr UINT kSubscription = 0x110;

  PxBehav_Outro();
  ~PxBehav_Outro() override;
};
