// The accessibility factory behaviour "PxBehav_IAccFactory": its name and mask exist so that pages and the
// window core can name it. It makes no per-element instances yet (they come with the accessibility objects),
// so an element that names it gets no behaviour.
//
// Thread safety: the GUI thread only.
#pragma once

#include "ui/behaviors/px_behav.h"

class PxBehav_IAccFactory : public PxBehav {
 public:
  static constexpr UINT kSubscription = 0x105;  // initialisation, focus, behaviour events

  PxBehav_IAccFactory() : PxBehav("PxBehav_IAccFactory", kSubscription) {}

  htmlayout::event_handler* instance(HELEMENT) override { return nullptr; }
};
