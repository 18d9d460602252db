// The road of the interactive installation: the release's container started without "/silent", so that the
// setup window shows page 1 (the intro with its express and customised installations, and the remote offer
// that the update server's "/ipm/" serves), which the test answers with `machine click`;
// the file changes where a test holds the run while the progress shows; and what a run must leave of its
// windows once it ended.
//
// Threading: the test's main thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "routing/rpc/tests/support/endpoint_peer.h"
#include "tests/e2e/interactive_run.h"
#include "tests/e2e/road_fixture.h"

namespace plx::e2e {

// What the stub passes when it starts the wizard from its extraction folder.
inline constexpr wchar_t kInteractiveSfx[] = L"/sfx /sfxstorage:C:\\Sfx";
// The run's end when the user cancelled.
inline constexpr DWORD kCancelled = 0xA104;
// Ends of change-log lines where a run is held during the installation's progress: the container's third
// package moved into the setup folder (two packages counted), and the commit's push of the definitions file
// (every package counted, the service not yet installed).
inline constexpr wchar_t kThirdPackageCopied[] = L"-> C:\\Program Files\\Dorad Software\\Dorad\\setup\\program_opt_a-1.vpx";
inline constexpr wchar_t kDefinitionsPushed[] = L"-> C:\\Program Files\\Dorad Software\\Dorad\\vps\\defs.dat";

// The setup window's answers to a close request.
inline constexpr int kClosing = 11;
inline constexpr int kNotClosing = 10;

// The "result" of the close request that `peer` sends to the run `pid`'s primary endpoint; -1 (with a
// failure) when it was not handled.
int AskToClose(event_routing::rpc::testing::endpoint_peer& peer, DWORD pid);

class GuiRoad : public Road {
 protected:
  // The server and the release, version 1's container unpacked into C:\Sfx.
  void SetUp() override;

  static std::wstring Command(const std::wstring& options = L"") {
    return HostCommand(false) + L" " + kInteractiveSfx + options;
  }
  // The container's configuration shows the group "qis_opt_a" unchecked to a self-extracting start: the
  // installation holds its file only when the components page ticked it.
  void ShowOptionAUnchecked();
  // Page 1 of the run: the intro, its behaviour bound, pictured as `picture`; nullopt (with a failure) when
  // the run shows no such page.
  std::optional<session_window> FirstPage(const InteractiveRun& run, const std::string& picture);
  // Page 1 of the run answered with the express installation, and the run then held at its first hold; the
  // setup window, or nullopt (with a failure).
  std::optional<session_window> NextToTheProgress(InteractiveRun& run, const std::string& picture);
  // The run's window once its page has the behaviour `behaviour` ("PxBehav_Groups") bound, its dump into
  // `dump`; nullopt (with a failure) when the run shows no such page.
  std::optional<session_window> PageShowing(const InteractiveRun& run, const std::string& behaviour, std::string* dump);
  // The queries of the intro's remote offer requests ("GET /ipm/?…") among the update server's requests since
  // the last call.
  std::vector<std::string> RemoteOfferQueries();
  // Waits for the intro's remote offer request: exactly one, action 1 and element 76 from the intro, with
  // the address's keys in their order.
  void ExpectOneRemoteOfferRequest(const InteractiveRun& run);
  // The progress toaster of a held run once it has slid in beside the taskbar (the work area's bottom right
  // corner) as the run's one visible window, while the progress page below it has copied a percent above
  // `above` to the taskbar button; its percent into `percent`.
  std::optional<session_window> SlidIn(const InteractiveRun& run, std::uint64_t above, std::uint64_t* percent);
  // No window, taskbar button or notification-area icon of the ended process is left in the session.
  void ExpectNothingLeftOf(DWORD pid);
};

}  // namespace plx::e2e
