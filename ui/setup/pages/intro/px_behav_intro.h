// The intro page's behaviour (res:intro, page 1): the product's heading and the licence sentence, the express or
// customised installation, and the offer area (a local partner-offer page or the remote offer of the in-product-
// messaging server), shown once the chosen offer frame's document has loaded.
//
// Threading: GUI thread only.
#pragma once

#include <cstdint>

#include "ui/setup/pages/px_behav_setup.h"

class PxBehav_Intro : public PxBehav_Setup {
 public:
  static constexpr UINT kSubscription = 0x116;
  // The body's one-shot timer that focuses "express_install".
  static constexpr UINT_PTR kFocusTimerId = 123456;
  static constexpr UINT kFocusTimerMs = 1000;
  // The messaging address of the remote offer (action 1, element 76) and of the privacy policy (2, 11).
  static constexpr int kRemoteOfferAction = 1;
  static constexpr int kRemoteOfferElement = 76;
  static constexpr int kPrivacyAction = 2;
  static constexpr int kPrivacyElement = 11;

  PxBehav_Intro();
  ~PxBehav_Intro() override;

  void attached(HELEMENT element) override;
  BOOL handle_timer(HELEMENT element, HL_TIMER_PARAMS& params) override;
  bool OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) override;
  void init() override;
  void OnDocumentLoaded(UINT uid, HWND window) override;

  // 1 while the remote offer frame is the one being loaded.
  std::uint8_t RemoteOfferRequested() const { return remote_offer_requested_; }

 private:
  // Loads the local offer page the products' states choose into "local_offer"; false when none applies.
  bool LoadLocalOffer();
  // Takes "qis_cmp_kelvane" out of both selections when its offer is on, then loads the remote offer.
  void LoadRemoteOffer();
  // Tells a screen reader where the focus is (the focused element for code 3, else the view's root).
  void AnnounceFocus(bool focused_element);

  std::uint8_t remote_offer_requested_ = 0;
};
