// The progress bar behaviour: the value, a percentage, becomes the width of the inner ".progress" bar.
#include "ui/progress/progress_anim.h"

#include <algorithm>
#include <string>

#include "ui/window/element_lookup.h"

namespace {

// The bar leaves 4 pixels of the element's width and is drawn 10 pixels narrower than the share it shows.
constexpr float kEdge = 4.0F;
constexpr float kInset = 10.0F;

}  // namespace

PxBehav_ProgressAnim::PxBehav_ProgressAnim() : PxBehav("PxBehav_ProgressAnim", kSubscription) {}

void PxBehav_ProgressAnim::attached(HELEMENT element) {
  HL_VALUE zero{};
  zero.type = HL_T_INT;
  zero.int_value = 0;
  HTMLayoutControlSetValue(element, &zero);
}

BOOL PxBehav_ProgressAnim::handle_method_call(HELEMENT element, HL_METHOD_PARAMS& params) {
  if (params.method != SET_VALUE) return PxBehav::handle_method_call(element, params);
  const HL_VALUE& value = reinterpret_cast<HL_VALUE_PARAMS&>(params).value;
  const int percent = value.type == HL_T_INT ? value.int_value : 0;
  HELEMENT bar = plx::ui::window::FirstSelected(element, L".progress");
  if (!bar) return TRUE;
  RECT box{};
  HTMLayoutGetElementLocation(element, &box, HL_ROOT_RELATIVE | HL_MARGIN_BOX);
  const float width = static_cast<float>(box.right - box.left);
  // Single precision, as the bar has always been computed; a negative width is drawn as none.
  const float share = static_cast<float>(static_cast<int>(static_cast<float>(percent) / 100.0F * width));
  const int bar_width = static_cast<int>(std::min(share, width - kEdge) - kInset);
  HTMLayoutSetStyleAttribute(bar, "width", std::to_wstring(bar_width).c_str());
  return TRUE;
}
