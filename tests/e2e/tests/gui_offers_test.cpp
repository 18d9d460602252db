// The offers through mervik.exe: config.def offers the partner's browser on the intro ("ShowInIntro" 2), the
// signed offer tool stand-in in the container's folder says it is offerable, and the intro shows the browser
// page in its local frame; after express the remote offer page (element 431) shows the update server's
// document, whose accept button takes the browser, so the commit starts the tool's installation once. The URL
// offer: the remote page's check box names an installer of the local server, which runs once after the
// installation with its arguments (the browser's reactivation accepted beside it, since a product installed
// by the tool leaves the URL offer out). Every page is pictured.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/ini/ini_values.h"
#include "messages/events/offers.pb.h"
#include "plx/framework/gpb/tolbin/dorad_analytics_sender.pb.h"
#include "tests/e2e/gui_road.h"
#include "tests/support/network/telemetry_collector.h"
#include "tests/support/signed_standins.h"

namespace plx::e2e {
namespace {

namespace fs = std::filesystem;

// The offer tool the offers find in the container's folder of a self-extracting start.
constexpr wchar_t kOfferTool[] = L"C:\\Sfx\\plxOfferTool.exe";
constexpr wchar_t kConfig[] = L"C:\\Sfx\\config.def";
// The remote offer page waits this long (machine milliseconds) for its document before it moves on: two real
// minutes at the road's scale of 1000, room for a loaded machine.
constexpr wchar_t kOfferWait[] = L"120000000";

class GuiOffers : public GuiRoad {
 protected:
  // The server with the remote offer page `page` ("offer", "url_offer"), the browser offered on the intro, and
  // the offer tool saying every product is offerable; `tried`: the browser's reactivation offer instead (the
  // tool says the browser cannot be offered, its reactivation can), whose acceptance installs nothing and so
  // leaves the URL offer its turn. The intro's check box for the browser.
  std::string OfferTheBrowser(const std::string& page, bool tried = false) {
    EXPECT_NO_FATAL_FAILURE(StartServer({"--ipm-page", page}));
    EXPECT_TRUE(ini::write_string(kConfig, L"Offers.GoogleChrome", L"ShowInIntro", L"2"));
    EXPECT_TRUE(ini::write_string(kConfig, L"Offers.GoogleChrome", L"ShowInIntroTimeout", kOfferWait));
    if (tried) {
      EXPECT_TRUE(ini::write_string(kConfig, L"Offers.GoogleChrome", L"UseTryOffer", L"1"));
    }
    plx::testing::place_standin(kOfferTool);
    plx::testing::script_standin(kOfferTool, tried ? "-checkChrome 7\n* 0\n" : "* 0\n");
    return tried ? "#chrome_try" : "#chrome_install";
  }

  // The intro with the browser page in its local frame, its check box `box` checked, answered with express.
  void CheckTheBrowserAndGoExpress(const InteractiveRun& run, const std::string& box, const std::string& picture) {
    const std::optional<session_window> intro = FirstPage(run, picture);
    ASSERT_TRUE(intro);
    std::string dump;
    ASSERT_TRUE(run.Eventually([&] {
      dump = Dump(*intro);
      return HasBox(dump, box) && dump.find("[PxBehav_Chrome]") != std::string::npos;
    })) << "no browser page in the intro's local frame\n" << dump << EngineLog();
    EXPECT_TRUE(HasBox(dump, "#local_offer")) << dump;
    if (!Checked(dump, box)) {
      ASSERT_TRUE(Click(*intro, box));
      ASSERT_TRUE(run.Eventually([&] {
        dump = Dump(*intro);
        return Checked(dump, box);
      })) << dump;
    }
    EXPECT_TRUE(Picture(*intro, picture + "-checked"));
    ASSERT_TRUE(Click(*intro, "#express_install"));
  }

  // Page 9 once the server's document `body` shows in its frame, pictured, answered with its accept button.
  void AcceptTheRemoteOffer(const InteractiveRun& run, const std::string& body, const std::string& picture) {
    std::string dump;
    const std::optional<session_window> page = PageShowing(run, "PxBehav_RemoteOffer", &dump);
    ASSERT_TRUE(page);
    ASSERT_TRUE(run.Eventually([&] {
      dump = Dump(*page);
      return HasBox(dump, "#" + body) && HasBox(dump, "#remote_offer_accept");
    })) << "no remote offer\n" << dump << EngineLog();
    EXPECT_TRUE(Picture(*page, picture));
    // The URL offer's box takes the installer as the user sets it: unchecked, then checked again.
    if (HasBox(dump, "#url_offer")) {
      for (const bool checked : {false, true}) {
        ASSERT_TRUE(Click(*page, "#url_offer"));
        ASSERT_TRUE(run.Eventually([&] {
          dump = Dump(*page);
          return Checked(dump, "#url_offer") == checked;
        })) << dump;
      }
    }
    ASSERT_TRUE(Click(*page, "#remote_offer_accept"));
  }

  // The remote offer page's requests since the last call.
  std::size_t OfferPageRequests() {
    return std::ranges::count_if(RemoteOfferQueries(),
                                 [](const std::string& q) { return q.rfind("action=1&p_elm=431&", 0) == 0; });
  }

  // The offer events (1.13.kind, recorded with the offers message's data type 21 as 1.21.13.kind) of the
  // telemetry records posted so far, with their offers messages.
  std::vector<std::pair<int, vavovorav::events::proto::Offers>> OfferEvents() {
    std::vector<std::pair<int, vavovorav::events::proto::Offers>> found;
    for (const auto& [request, body] : TelemetryPosts()) {
      if (request != "POST /receive3") continue;
      tolbin_data::proto::Envelope envelope;
      EXPECT_TRUE(envelope.ParseFromString(plx::testing::net::telemetry_collector::plain_hex_body(body))) << request;
      for (const auto& record : envelope.record()) {
        for (const auto& event : record.event()) {
          if (event.type_size() != 4 || event.type(0) != 1 || event.type(1) != 21 || event.type(2) != 13) continue;
          vavovorav::events::proto::Offers offers;
          EXPECT_TRUE(offers.ParseFromString(event.blob()));
          found.emplace_back(event.type(3), offers);
        }
      }
    }
    return found;
  }
};

TEST_F(GuiOffers, TheAcceptedBrowserFromTheIntroAndTheRemotePageIsInstalledByTheOfferTool) {
  const std::string box = OfferTheBrowser("offer");
  ASSERT_FALSE(HasFatalFailure());
  InteractiveRun run(Command(), {});
  ASSERT_TRUE(run.started());
  ASSERT_NO_FATAL_FAILURE(CheckTheBrowserAndGoExpress(run, box, "intro-browser"));
  ASSERT_NO_FATAL_FAILURE(AcceptTheRemoteOffer(run, "remote_offer_body", "remote-offer"));

  EXPECT_EQ(run.Finish(), 0u) << EngineLog();
  EXPECT_EQ(OfferPageRequests(), 1u);
  std::vector<std::string> installs;
  for (const auto& r : plx::testing::standin_runs(kOfferTool)) {
    if (r.arguments.rfind("-installChrome", 0) == 0) installs.push_back(r.arguments);
  }
  EXPECT_EQ(installs.size(), 1u) << EngineLog();
  EXPECT_EQ(Differences("install"), "") << EngineLog();

  // The decision's check (1.13.1, 1.13.2 for the browser) and the choice (1.13.3), then the installation's
  // result (1.13.4).
  const auto events = OfferEvents();
  std::vector<int> kinds;
  std::string seen;
  for (const auto& [kind, offers] : events) {
    kinds.push_back(kind);
    seen += std::to_string(kind) + ":" + std::to_string(offers.product_id()) + " ";
  }
  for (const int kind : {1, 2, 3, 4}) {
    EXPECT_NE(std::ranges::find(kinds, kind), kinds.end()) << kind << " among " << seen << EngineLog();
  }
  // The installation's result for the browser: installed.
  const auto result = std::ranges::find_if(events, [](const auto& e) { return e.first == 4; });
  ASSERT_NE(result, events.end()) << seen;
  EXPECT_EQ(result->second.product_id(), 1u) << seen;
  EXPECT_EQ(result->second.install_return(), 0u) << seen;
  ExpectNothingLeftOf(run.pid());
}

TEST_F(GuiOffers, TheUrlOffersInstallerFromTheLocalServerRunsOnceWithItsArgumentsAfterTheInstallation) {
  // The installer the page names: the signed stand-in on the server.
  const fs::path installer = Work() / "release/v2/offer/setup.exe";
  fs::create_directories(installer.parent_path());
  {
    const std::vector<std::uint8_t> bytes = plx::testing::standin_bytes();
    std::ofstream(installer, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const std::string box = OfferTheBrowser("url_offer", true);
  ASSERT_FALSE(HasFatalFailure());
  InteractiveRun run(Command(), {});
  ASSERT_TRUE(run.started());
  ASSERT_NO_FATAL_FAILURE(CheckTheBrowserAndGoExpress(run, box, "intro-browser-reactivation"));
  ASSERT_NO_FATAL_FAILURE(AcceptTheRemoteOffer(run, "url_offer_body", "url-offer"));

  EXPECT_EQ(run.Finish(), 0u) << EngineLog();
  const std::vector<std::string> requests = Requests();
  EXPECT_EQ(std::ranges::count(requests, std::string("GET /offer/setup.exe")), 1) << EngineLog();
  // The installer ran from its temporary file, which is gone; its record stays beside it.
  std::vector<fs::path> records;
  std::vector<fs::path> programs;
  for (const auto& entry : fs::recursive_directory_iterator(machine().host_c(""))) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("pxTempInstaller_", 0) != 0) continue;
    (entry.path().extension() == ".log" ? records : programs).push_back(entry.path());
  }
  EXPECT_EQ(programs, std::vector<fs::path>{});
  ASSERT_EQ(records.size(), 1u) << EngineLog();
  std::ifstream in(records[0]);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u) << "one run";
  EXPECT_NE(lines[0].find(".exe\\\" /silent\""), std::string::npos) << lines[0];
  // The browser's reactivation was confirmed, nothing installed by the tool.
  std::vector<std::string> tool;
  for (const auto& r : plx::testing::standin_runs(kOfferTool)) {
    if (r.arguments.rfind("-install", 0) == 0 || r.arguments.rfind("-setReactivation", 0) == 0) {
      tool.push_back(r.arguments.substr(0, r.arguments.find(' ')));
    }
  }
  EXPECT_EQ(tool, std::vector<std::string>{"-setReactivation"});
  ExpectNothingLeftOf(run.pid());
}

}  // namespace
}  // namespace plx::e2e
