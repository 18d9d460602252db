// The progress toaster: while an installation runs with the setup window hidden, a small HTML dialog on the
// page IDR_HTM_PROGRESS_TOASTER that either slides out beside the taskbar (progress window kinds other than 1
// and 3) or stands centred (kind 3, "nag"). It shows the product, a title and a promotional line, the bar and
// its percent, and buttons that hide it (bringing the notification-area icon) or cancel the installation
// after the quit question. It listens to the engine's progress hub and copies what arrived every 300 ms.
//
// Threading: made, shown and closed on the GUI thread. The listener operations run on the reporting thread
// and only store values, under the window's lock or in atomic process-wide values.
#pragma once

#include <memory>

#include "engine/progress/progress_interface.h"
#include "ui/common/popups/toaster.h"
#include "ui/dialog/pxhtm_dialog.h"

class PxToasterManager;

class ProgressWnd : public PxHtm_Dialog,
                    public plx::common_ui::popups::Toaster,
                    public plx::mervik::ProgressInterface {
 public:
  explicit ProgressWnd(PxToasterManager* manager);
  ~ProgressWnd() override;

  // Shows the window: centred at once for kind 3, else slid in beside the taskbar.
  void ShowToaster();
  // Appended after PxHtm_Dialog's operations.
  virtual void CloseToaster();
};
