#include "ui/hosted/pxhtm_dialog_bar.h"

PxHtm_DialogBar::PxHtm_DialogBar() : PxHtm_Dialog(kFlags, nullptr, nullptr) {}

PxHtm_DialogBar::~PxHtm_DialogBar() { SetOwnerElement(nullptr); }

void PxHtm_DialogBar::SetOwnerElement(HELEMENT element) {
  if (element == owner_element_) return;
  if (element) HTMLayout_UseElement(element);
  if (owner_element_) HTMLayout_UnuseElement(owner_element_);
  owner_element_ = element;
}
