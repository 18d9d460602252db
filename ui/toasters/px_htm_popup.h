// The toaster of a popup message: a toaster with two display options that the GUI's toaster manager takes
// from the message's flags. The concrete window (GetHwnd, Create) belongs to the class that derives from it.
//
// Thread safety: GUI thread only, as every toaster.
#pragma once

#include <memory>

#include "platform/windows.h"
#include "ui/common/popups/toaster.h"

class PxHtm_Popup : public plx::common_ui::popups::Toaster {
 public:
  using Toaster::Toaster;

  // Flag bit 0x8 of the message.
  void SetFirstOption(bool on) { first_option_ = on ? 1 : 0; }
  BYTE GetFirstOption() const { return first_option_; }
  // Flag bit 0x400 of the message.
  void SetSecondOption(bool on) { second_option_ = on ? 1 : 0; }
  BYTE GetSecondOption() const { return second_option_; }

 private:
  BYTE first_option_ = 0;
  BYTE second_option_ = 0;
};
