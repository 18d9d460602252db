// The parameters of a popup message: toaster params with the message's flags and its category. Popup
// messages of one category (0 to 12) share one toaster; flag bits 0x8 and 0x400 set the popup's options.
//
// Thread safety: a value; one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/common/popups/popup_params.h"

class PxPopupMessageParams : public plx::common_ui::popups::ToasterParams {
 public:
  // The kind of params that marks a popup message.
  static constexpr std::int32_t kPopupMessageKind = 1;
  static constexpr std::uint32_t kFirstOptionFlag = 0x8;
  static constexpr std::uint32_t kSecondOptionFlag = 0x400;
  // Categories that share one toaster each.
  static constexpr std::int32_t kFirstCategory = 0;
  static constexpr std::int32_t kLastCategory = 12;

  PxPopupMessageParams() { kind = kPopupMessageKind; }
  std::unique_ptr<plx::common_ui::popups::PopupParams> Clone() const override;

  std::uint32_t flags = 0;
  std::int32_t category = -1;
};
