// The accessibility factory behaviour "PxBehav_IAccFactory": an element that names it in its "behavior"
// style (EnsureAccessible puts it there) gets a behaviour of its own, a new `PxBehav_IAccessible`, which
// serves the element to accessibility clients until it detaches (and then deletes itself). The instance of
// a page's root also takes the behaviour events.
//
// Thread safety: the GUI thread only.
#pragma once

#include "ui/accessibility/accessible_traits.h"
#include "ui/accessibility/pxbehav_iaccessible.h"
#include "ui/behaviors/px_behav.h"

class PxBehav_IAccFactory : public PxBehav {
 public:
  static constexpr UINT kSubscription = 0x105;  // initialisation, focus, behaviour events

  PxBehav_IAccFactory() : PxBehav("PxBehav_IAccFactory", kSubscription) {}

  htmlayout::event_handler* instance(HELEMENT element) override {
    if (!element) return nullptr;
    return new PxBehav_IAccessible(plx::ui::accessibility::IsRoot(element) ? PxBehav_IAccessible::kRootSubscription
                                                                           : PxBehav_IAccessible::kSubscription);
  }
};
