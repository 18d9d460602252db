// The action page's behaviour (res:action, page 4): the choice between repair, change and uninstallation of
// the installed product. It shows the product's online page for the choice (the in-product-messaging page of
// element 261, in the frame "online_version") when it arrives within the fallback time, and the built-in
// choice otherwise or when a screen reader runs. Both send "app:uninstall_screen:<choice>" commands, which the
// application carries out.
//
// Threading: GUI thread only.
#pragma once

#include "ui/setup/pages/px_behav_setup.h"

class PxBehav_Action : public PxBehav_Setup {
 public:
  static constexpr UINT kSubscription = 0x110;
  // The element timer on "body" after which the built-in choice shows in place of the online page.
  static constexpr UINT_PTR kFallbackTimerId = 689;
  static constexpr UINT kFallbackMs = 3000;
  // The messaging address of the online page (action 1, element 261).
  static constexpr int kOnlineAction = 1;
  static constexpr int kOnlineElement = 261;

  PxBehav_Action();
  ~PxBehav_Action() override;

  void attached(HELEMENT element) override;
  BOOL handle_timer(HELEMENT element, HL_TIMER_PARAMS& params) override;
  void init() override;
  void OnDocumentLoaded(UINT uid, HWND window) override;

  // The built-in choice showed because the online page did not arrive in time.
  bool FellBack() const { return fell_back_; }

 private:
  bool fell_back_ = false;
};
