// Copies of the popup and toaster params.
#include "ui/common/popups/popup_params.h"

#include <new>

namespace plx::common_ui::popups {

std::unique_ptr<PopupParams> PopupParams::Clone() const {
  return std::unique_ptr<PopupParams>(new (std::nothrow) PopupParams(*this));
}

std::unique_ptr<PopupParams> ToasterParams::Clone() const {
  return std::unique_ptr<PopupParams>(new (std::nothrow) ToasterParams(*this));
}

ToasterParams ToasterParams::InitDefaults(std::int32_t kind, std::int32_t style_value) {
  ToasterParams params;
  params.kind = kind;
  params.style = style_value;
  return params;
}

}  // namespace plx::common_ui::popups
