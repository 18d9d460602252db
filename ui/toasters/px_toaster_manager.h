// The HTML GUI's toaster manager: the base manager with one rule for popup messages (params of kind 1):
// they must be popup-message params, each category from 0 to 12 has one toaster (id "category-N"), and the
// message's flags set the popup's two options. Everything else is the base's.
//
// Thread safety: as the base manager (GUI thread).
#pragma once

#include <memory>

#include "ui/common/popups/toaster_manager.h"

class PxToasterManager : public plx::common_ui::popups::ToasterManager {
 public:
  std::shared_ptr<plx::common_ui::popups::IToaster> DoToasterMessage(
      const plx::common_ui::popups::PopupParams& params) override;
};
