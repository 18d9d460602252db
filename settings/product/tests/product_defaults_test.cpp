/*
 * Builds the product's default settings for a chosen edition and checks them by path, by value
 * kind and by count. build(id) prepares the installation and returns the table, from which int_of
 * and text_of read single entries. A further test merges the same defaults through
 * plx::settings::Defaults and watches the log for repeated paths, and a second fixture repeats the
 * build on Windows XP, where the TLS scanning entries differ. The counts are exact, so adding or
 * removing a default means changing the numbers here as well.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "base/log/tests/recording_logger.h"
#include "settings/defaults/defaults.h"
#include "settings/lite/defaults_map.h"
#include "settings/product/product_plugin_load.h"
#include "settings/product/tests/defaults_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings::ProductDefaults;
using plx::settings::PropertyPath;
using plx::settings::testing::defaults_test;
using plx::settings_lite::Value;
using opt = std::optional<std::int32_t>;
// Stands for a path the defaults do not have, which differs from 0: an entry that exists without a
// value reads as 0.
constexpr opt none = std::nullopt;

class ProductDefaultsOfTheMainBrand : public defaults_test {};

TEST_F(ProductDefaultsOfTheMainBrand, TheEditionDecidesTheConsentAndBusinessEntries) {
  const struct {
    std::int32_t id;
    // Editions 14, 17 and 18 share one set of values and are the ones with business entries.
    // Edition 20 turns the consent entries off without having those. In the rest only the update
    // period (60 for 22 and 2, else 240) and the note (0 for 21 and 22) vary.
    opt botnet, drive_offer, device_watcher, offers, usage, third_party, sharing, sharing_business, send, period, note;
    bool community;
  } cases[] = {
      //id  botnet drive watch offer usage 3rd  share shareB send period note community
      {-1, 1, 1, 1, 1, 1, 1, 1, none, 1, 240, 1, false},
      {14, 0, 0, 0, 1, 0, 0, 1, 1, 0, 60, 1, true},
      {17, 0, 0, 0, 1, 0, 0, 1, 1, 0, 60, 1, true},
      {18, 0, 0, 0, 1, 0, 0, 1, 1, 0, 60, 1, true},
      {20, 0, 0, 0, 0, 0, 0, 0, none, 0, 60, 1, false},
      {1, 1, 1, 1, 1, 1, 1, 1, none, 1, 240, 1, false},
      {15, 1, 1, 1, 1, 1, 1, 1, none, 1, 240, 1, false},
      {21, 1, 1, 1, 1, 1, 1, 1, none, 1, 240, 0, false},
      {22, 1, 1, 1, 1, 1, 1, 1, none, 1, 60, 0, false},
      {23, 1, 1, 1, 1, 1, 1, 1, none, 1, 240, 1, false},
      {2, 1, 1, 1, 1, 1, 1, 1, none, 1, 60, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const auto defaults = build(c.id);
    const ProductDefaults& d = *defaults;
    EXPECT_EQ(int_of(d, L"pxcfg://WebShield/ConnectionBlocker/BotnetBlocker"), c.botnet);
    EXPECT_EQ(int_of(d, L"pxcfg://settings/Common/ExternalDriveScanOffer"), c.drive_offer);
    EXPECT_EQ(int_of(d, L"pxcfg://settings/Hns/DeviceWatcherEnabled"), c.device_watcher);
    EXPECT_EQ(int_of(d, L"pxcfg://settings/Common/AllowOfferPopups"), c.offers);
    EXPECT_EQ(int_of(d, L"pxcfg://settings/Common/AllowUsageData"), c.usage);
    EXPECT_EQ(int_of(d, L"pxcfg://settings/Common/Allow3rdPartyOfferPopups"), c.third_party);
    EXPECT_EQ(int_of(d, L"pxcfg://settings/Common/PropertyDataSharingGa"), c.sharing);
    EXPECT_EQ(int_of(d, L"pxcfg://settings/Common/PropertyDataSharingGaBusiness"), c.sharing_business);
    EXPECT_EQ(int_of(d, L"pxcfg://settings/Custody/AutomaticallySendForAnalysis"), c.send);
    EXPECT_EQ(int_of(d, L"pxcfg://settings/InetWD/UpdatePeriod"), c.period);
    EXPECT_EQ(int_of(d, L"pxcfg://EmailShield/EmailScanner/InsertNoteCleanMsgOut"), c.note);
    EXPECT_EQ(text_of(d, L"pxcfg://settings/Common/PropertyCommunityBusiness"),
              c.community ? std::optional<std::wstring>(L"1") : std::nullopt);
    // The two business entries come and go together; the main brand's product has neither brand entry.
    EXPECT_EQ(d.size(), c.community ? 1030u : 1028u);
  }
}

TEST_F(ProductDefaultsOfTheMainBrand, TheBrandEntriesAndTheValueKindsHold) {
  const auto defaults = build(-1);
  const ProductDefaults& d = *defaults;
  EXPECT_EQ(text_of(d, L"pxcfg://ZizavureDezedi/Exchange/BlockingFilenameReplacement"), L"Blocked_by_dorad.txt");
  EXPECT_EQ(text_of(d, L"pxcfg://ZizavureDezedi/Exchange/BlockingReplaceWith"),
            L"dorad! blocked the content. For more information, please contact your system administrator.");
  EXPECT_EQ(int_of(d, L"pxcfg://FwSettings/Firewall/DrivenByNLA"), 0);
  EXPECT_EQ(int_of(d, L"pxcfg://FwSettings/Firewall/SupressNLAQuery"), 1);
  EXPECT_EQ(int_of(d, L"pxcfg://settings/Common/SoundsEnabled"), 1);
  EXPECT_EQ(int_of(d, L"pxcfg://settings/RemoteManagement/Enabled"), none);
  EXPECT_EQ(int_of(d, L"pxdef://config/GamingMode/DetectOnlyGames"), 0);
  EXPECT_EQ(int_of(d, L"pxcfg://MediaScan/Settings/AIContentNotify"), 0);
  EXPECT_EQ(int_of(d, L"pxdef://config/Features/UseNewFeatureStateTracking"), none);  // not the suite
  EXPECT_EQ(int_of(d, L"pxcfg://WebShield/WebScanner/HttpsScanning"), 1);            // Windows 10
  EXPECT_EQ(int_of(d, L"pxcfg://EmailShield/EmailScanner/ScanSSL"), 1);

  // Checked apart from the values, because int_of cannot show how an entry is stored: a text "1"
  // reads as 1 just as a number does.
  const auto kind = [&d](const wchar_t* path) { return d.at(path).Kind(); };
  EXPECT_EQ(kind(L"pxcfg://ZizavureDezedi/Exchange/ScanMessagesOnAccess"), plx::settings_lite::WStringKind);
  EXPECT_EQ(d.at(L"pxcfg://ZizavureDezedi/Exchange/ScanMessagesOnAccess").ToInt32(), 1);  // text "1" reads as 1
  EXPECT_EQ(kind(L"pxcfg://StreamFilter/DnsNotifier/Enabled"), plx::settings_lite::BoolKind);
  EXPECT_TRUE(d.at(L"pxcfg://StreamFilter/DnsNotifier/Enabled").ToBool());
  EXPECT_EQ(kind(L"pxdef://config/WebShieldUrlCaptures/RedirectMyDoradUrl"), plx::settings_lite::StringKind);
  EXPECT_EQ(int_of(d, L"pxcfg://StreamFilter/Common/FilterEngineInCaptureFlags"), 0);  // a key with no value
  EXPECT_EQ(text_of(d, L"pxcfg://ZizavureDezedi/Exchange/AddressesOtherPeople"), L"");  // "empty"
  EXPECT_EQ(int_of(d, L"pxcfg://StreamFilter/TcpFilter/InnerDump"), -1);
  EXPECT_EQ(int_of(d, L"pxcfg://StreamFilter/HttpServer/WebShield/Port"), 12420);
  // The section is what lies between the location and the last part, so it can hold slashes
  // itself: location StreamFilter, section HttpServer/WebShield, name Port.
  EXPECT_EQ(PropertyPath(std::wstring(L"pxcfg://StreamFilter/HttpServer/WebShield/Port")).Section(), L"HttpServer/WebShield");

  // Every block holds the count of its heading (bar the brand entries this build has not).
  const std::map<std::wstring, std::size_t> headings = {
      {L"pxcfg://ZizavureDezedi/", 25}, {L"pxcfg://FileSystemShield/", 28}, {L"pxcfg://StreamFilter/", 123},
      {L"pxcfg://FwSettings/", 32},      {L"pxcfg://Firewall/", 26},        {L"pxcfg://WebShield/", 83},
      {L"pxcfg://NetworkShield/", 4},    {L"pxcfg://BehaviorShield/", 5},   {L"pxcfg://SharepointShield/", 3},
      {L"pxcfg://ScriptShield/", 11},    {L"pxcfg://EmailShield/", 67},     {L"pxcfg://AntiSpamShield/", 15},
      {L"pxcfg://exclusions/", 11},      {L"pxcfg://Backup/", 1},           {L"pxcfg://MediaScan/", 8},
      {L"pxcfg://IDP/", 1},              {L"pxcfg://***ProviderINI***/", 21}, {L"pxcfg://P2PShield/", 1},
      {L"pxcfg://IMShield/", 1},         {L"pxcfg://SafeBrowser/", 5},      {L"pxcfg://RemoteAccessShield/", 19},
      {L"pxcfg://FamilyShield/", 4},     {L"pxcfg://usercfg/", 1},          {L"pxdef://config/", 72 - 1},
      {L"pxdef://smbupd/", 4},           {L"pxcfg://settings/", 461 - 3},
  };
  std::map<std::wstring, std::size_t> counted;
  for (const auto& [path, value] : d) {
    const std::size_t location_end = path.find(L'/', path.find(L"://") + 3);
    ++counted[path.substr(0, location_end + 1)];
  }
  // Comparing whole maps also fails on a block that is missing or that no heading lists.
  EXPECT_EQ(counted, headings);
}

TEST_F(ProductDefaultsOfTheMainBrand, MergingIntoTheFrameworksDefaultsRepeatsNoPath) {
  // One edition from each group of the table above: the usual values, the business entries, and
  // consent turned off.
  for (const std::int32_t id : {-1, 14, 20}) {
    build(id);  // the installation the builder reads
    // Cleared after the build, so that only what the merging logs is judged.
    plx::log::testing::calls().clear();
    plx::settings::DefaultsMap map;
    plx::settings::Defaults defaults(map);
    defaults.FillFrameworkDefaults(&plx::projects::settings_av::CreateDefaults);
    for (const auto& call : plx::log::testing::calls_snapshot()) {
      if (call.site.starts_with("settings|")) ADD_FAILURE() << ::testing::PrintToString(call);  // a repeated path
    }
    std::wstring text;
    // Shows that the merging really filled the map; an empty one would have no repeated paths
    // either.
    EXPECT_TRUE(defaults.TryGetDefaultString(PropertyPath(std::wstring(L"pxcfg://settings/Common/VersionSwitch")), text));
    EXPECT_EQ(text, L"stable");
  }
}

}  // namespace

namespace {

class ProductDefaultsOnWindowsXp : public defaults_test {
 protected:
  // Version 5.1, build 2600. The profile must be in place before the defaults are built, since the
  // builder's result depends on the Windows version.
  plx::platform::machine_profile profile() const override { return plx::testing::windows_version(5, 1, 2600); }
};

TEST_F(ProductDefaultsOnWindowsXp, TlsScanningIsOff) {
  const auto defaults = build(-1);
  // Both entries are still present with the value 0, not left out; on the Windows 10 machine of
  // the tests above they are 1.
  EXPECT_EQ(int_of(*defaults, L"pxcfg://WebShield/WebScanner/HttpsScanning"), 0);
  EXPECT_EQ(int_of(*defaults, L"pxcfg://EmailShield/EmailScanner/ScanSSL"), 0);
}

}  // namespace
