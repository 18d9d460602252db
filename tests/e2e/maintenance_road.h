// The maintenance road through mervik.exe, from the product's control-panel entry (the setup folder's
// mervik.exe with "/control_panel"): on a machine whose self-protection driver is on, so that the setup asks
// the user's consent before it changes the product; the update server standing for the in-product-messaging
// service of the action page's online page and the uninstall progress page's remote survey; the action
// page and the consent prompt as a person meets them.
//
// Threading: the test's main thread.
#pragma once

#include <optional>
#include <string>

#include "tests/e2e/gui_road.h"

namespace plx::e2e {

// Real milliseconds before the online page comes: past the action page's three-second wait.
inline constexpr int kLateOnlinePage = 5000;

class MaintenanceRoad : public GuiRoad {
 protected:
  void ShapeProfile(platform::machine_profile& profile) const override;

  // The server again, its online action page answering after `online_delay_ms`, beside the remote survey;
  // and the machine at `scale` for the setup window's runs, whose wait for the online page and whose consent
  // countdown are machine seconds (at the road's scale of 1000 they would pass in 3 and 60 ms).
  void ServeMaintenancePages(int online_delay_ms, double scale = 1);
  // Where the demo repairs: version 1 installed, updated to version 2 and the machine restarted; then the
  // maintenance pages served.
  void Updated(int online_delay_ms, double scale = 1);

  static std::wstring ControlPanel() { return HostCommand(true) + L" /control_panel"; }

  // The action page of `run` pictured as `picture`: its built-in choice (the online page late), or the
  // online page in the frame with the frame's bottom bar hidden. nullopt (with a failure) when it shows
  // neither.
  std::optional<session_window> ActionPage(const InteractiveRun& run, const std::string& picture, bool online);
  // The consent prompt the run shows on its own desktop, pictured and answered yes.
  void Consent(const InteractiveRun& run, const std::string& picture);
  // The online page's requests since the last call: one each time the action page shows.
  std::size_t OnlinePageRequests();
};

}  // namespace plx::e2e
