// The remote offer page's behaviour (res:remote_offer, page 9): a partner's or the maker's offer whose content
// is a page of the in-product-messaging server, fetched into the "remote_offer" frame. The page waits for that
// document behind an endless-progress indicator within the offer's time limit, shows it when it arrives, and
// moves on by itself when it does not or when no offer applies. The decision is the remote document's: its
// buttons send the application's offer commands. Whenever the maker's browser is offered, its component
// leaves the current and the recommended selection.
//
// Threading: GUI thread only.
#pragma once

#include "ui/setup/pages/px_behav_setup.h"

class PxBehav_RemoteOffer : public PxBehav_Setup {
 public:
  static constexpr UINT kSubscription = 0x110;
  // The messaging address of the offer document (action 1, element 431).
  static constexpr int kOfferAction = 1;
  static constexpr int kOfferElement = 431;
  // The element timer of the time limit, on the bound element.
  static constexpr UINT_PTR kTimeLimitTimerId = 123456;
  static constexpr UINT kDefaultTimeLimitMs = 3000;

  PxBehav_RemoteOffer();
  ~PxBehav_RemoteOffer() override;

  void attached(HELEMENT element) override;
  BOOL handle_timer(HELEMENT element, HL_TIMER_PARAMS& params) override;
  void OnDocumentLoaded(UINT uid, HWND window) override;
  bool OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) override;

 private:
  // Posts a click to "next": the page leaves with the answer next.
  void LeavePage();
};
