// The result page's behaviour (res:outro, page 3): the outcome of the operation (success, a missing connection, or
// the failure with its code and name), the restart choice and the setup log.
//
// Threading: GUI thread only.
#pragma once

#include <string>

#include "ui/setup/pages/px_behav_setup.h"

class PxBehav_Outro : public PxBehav_Setup {
 public:
  static constexpr UINT kSubscription = 0x110;
  // The element timer on "body" that gives the result text the focus once, after the page has settled.
  static constexpr UINT_PTR kFocusTimerId = 123456;
  static constexpr UINT kFocusDelayMs = 100;

  PxBehav_Outro();
  ~PxBehav_Outro() override;

  void attached(HELEMENT element) override;
  BOOL handle_timer(HELEMENT element, HL_TIMER_PARAMS& params) override;
  bool OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) override;
  void init() override;

 private:
  // Writes the outcome, the picture, the log link and the restart elements from the setup data.
  void FillPage();
};
