// Identity bundles built from a product's identity, their comparison and the user ids written into them;
// the platform facts the records carry.
#include "telemetry/records/identity/identity_bundle.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include "telemetry/records/identity/platform_facts.h"
#include "telemetry/records/tests/support/records_fixture.h"
#include "telemetry/records/tests/support/test_identity.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;
namespace v4 = plx::ostrel::proto;

// A machine of the given profile with the platform facts read from it.
class facts_on : public records_test {
 protected:
  void start(const plx::platform::machine_profile& profile) {
    profile_ = profile;
    records_test::TearDown();
    records_test::SetUp();
    detail::RebuildOsFactsForTesting();
  }
  plx::platform::machine_profile profile() const override { return profile_; }
  void TearDown() override {
    records_test::TearDown();
    detail::RebuildOsFactsForTesting();
  }

 private:
  plx::platform::machine_profile profile_;
};

plx::platform::machine_profile windows10(const wchar_t* architecture = L"x64", LCID locale = 0x0409) {
  plx::platform::machine_profile p = plx::testing::windows_version(10, 0, 22631);
  p.ubr = 4890;
  p.display_version = L"22H2";
  p.architecture = architecture;
  p.process_architecture = architecture;
  p.locale = locale;
  return p;
}

class IdentityBundles : public facts_on {};

TEST_F(IdentityBundles, TheV3ProductCarriesThePlatformFactsOfTheMachine) {
  const struct {
    const wchar_t* architecture;
    int number;
  } rows[] = {{L"x86", 1}, {L"x64", 2}, {L"arm64", 4}};
  for (const auto& r : rows) {
    start(windows10(r.architecture));
    test_identity id;
    id.edition = 12;
    id.version = L"24.1";
    const IdentityBundle bundle = BuildIdentityBundle(id);
    const auto& p = *bundle.v3_product;
    EXPECT_EQ(p.code(), 7);
    EXPECT_EQ(p.variant(), 12);
    EXPECT_EQ(p.version(), "24.1");
    EXPECT_TRUE(p.has_platform());
    EXPECT_EQ(p.platform(), plx::tolbin_data::proto::WINDOWS);
    EXPECT_EQ(static_cast<int>(p.architecture()), r.number);
    EXPECT_EQ(p.platform_version(), GetOsDisplayText());
    EXPECT_FALSE(p.has_internal_version() || p.has_partner_id() || p.has_repo_id());
    EXPECT_EQ(bundle.v4_product->id(), 7);
    EXPECT_EQ(bundle.v4_product->edition(), 12);
    EXPECT_EQ(bundle.v4_product->version_app(), "24.1");
  }
}

TEST_F(IdentityBundles, AReadyV4ProductIsSharedAndMessagesAreCopied) {
  test_identity id;
  auto own = std::make_shared<v4::Product>();
  own->set_id(99);
  id.ostrel_product = own;
  auto browser = std::make_shared<v4::Browser>();
  browser->set_version("1");
  id.browser = browser;
  const IdentityBundle bundle = BuildIdentityBundle(id);
  EXPECT_EQ(bundle.v4_product.get(), own.get());
  ASSERT_NE(bundle.browser, nullptr);
  EXPECT_NE(bundle.browser.get(), browser.get());
  EXPECT_EQ(bundle.browser->version(), "1");
  EXPECT_EQ(bundle.smb, nullptr);
}

TEST_F(IdentityBundles, EqualValuesCompareEqualAndOneMoreAccountIdDiffers) {
  test_identity a;
  a.hwid = L"H";
  a.accounts = std::vector<std::wstring>{L"x"};
  test_identity b = a;
  EXPECT_TRUE(BuildIdentityBundle(a) == BuildIdentityBundle(b));
  b.accounts->push_back(L"y");
  EXPECT_FALSE(BuildIdentityBundle(a) == BuildIdentityBundle(b));
  IdentityBundle without = BuildIdentityBundle(a);
  without.corvil = std::make_shared<v4::Corvil>();
  EXPECT_FALSE(BuildIdentityBundle(a) == without);
}

TEST_F(IdentityBundles, UserIdsAreWrittenIntoNewCopiesOfBothIdentities) {
  test_identity id;
  IdentityBundle bundle = BuildIdentityBundle(id);
  const auto built_v3 = bundle.v3_identity;
  EXPECT_FALSE(WriteUserIds(bundle, "", "")) << "already so";
  EXPECT_EQ(bundle.v3_identity, built_v3);
  EXPECT_TRUE(WriteUserIds(bundle, "u-1", "app"));
  EXPECT_NE(bundle.v3_identity, built_v3);
  EXPECT_FALSE(built_v3->has_uuid()) << "records built before keep their data";
  EXPECT_EQ(bundle.v3_identity->uuid(), "u-1");
  EXPECT_EQ(bundle.v4_identity->be_application_id(), "app");
  EXPECT_FALSE(WriteUserIds(bundle, "u-1", "app"));
  EXPECT_TRUE(WriteUserIds(bundle, "", "app"));
  EXPECT_FALSE(bundle.v3_identity->has_uuid());
  EXPECT_FALSE(bundle.v4_identity->has_uuid());
  EXPECT_TRUE(bundle.v4_identity->has_be_application_id());
  bundle.v3_identity.reset();
  EXPECT_FALSE(WriteUserIds(bundle, "u-2", ""));
}

TEST_F(IdentityBundles, NoVersionTextGivesNoVersionAnEmptyHwidAnEmptyHwid) {
  test_identity id;
  id.version = L"";
  id.hwid = L"";
  const IdentityBundle bundle = BuildIdentityBundle(id);
  EXPECT_FALSE(bundle.v3_product->has_version());
  EXPECT_FALSE(bundle.v4_product->has_version_app());
  EXPECT_TRUE(bundle.v3_identity->has_hwid());
  EXPECT_EQ(bundle.v3_identity->hwid(), "");
  EXPECT_TRUE(bundle.v4_identity->has_hwid());
  EXPECT_FALSE(bundle.v3_identity->has_guid());
}

class PlatformFacts : public facts_on {};

TEST_F(PlatformFacts, TheDisplayTextOfWindows10AndOfWindows7) {
  start(windows10());
  EXPECT_EQ(GetOsDisplayText(), "10.0 (Build 22631, Release 2009, UBR 4890, x64)");
  plx::platform::machine_profile seven = plx::testing::windows_version(6, 1, 7601);
  seven.csd_version = L"Service Pack 1";
  seven.ubr = 0;
  seven.display_version = L"";
  start(seven);
  EXPECT_EQ(GetOsDisplayText(), "6.1 (Build 7601: Service Pack 1, x64)");
  v4::Platform platform;
  FillPlatform(platform);
  EXPECT_EQ(platform.version(), "6.1");
  EXPECT_FALSE(platform.has_ubr());
}

TEST_F(PlatformFacts, FillPlatformTakesTheFactsTheLocaleAndTheTimeZone) {
  const std::string old_tz = getenv("TZ") ? getenv("TZ") : "";
  setenv("TZ", "EST5", 1);
  tzset();
  for (const auto& [locale, name] : {std::pair{LCID(0x0409), "en-US"}, std::pair{LCID(0x0407), "de-DE"}}) {
    start(windows10(L"x64", locale));
    v4::Platform platform;
    FillPlatform(platform);
    EXPECT_EQ(platform.os(), 1);
    EXPECT_EQ(platform.version(), "10.0");
    EXPECT_EQ(platform.build(), "22631");
    EXPECT_EQ(platform.ubr(), 4890);
    EXPECT_EQ(platform.architecture(), 2);
    EXPECT_EQ(platform.lang(), name);
    EXPECT_EQ(platform.time_zone(), -300);
    EXPECT_FALSE(platform.has_score());
  }
  if (old_tz.empty()) {
    unsetenv("TZ");
  } else {
    setenv("TZ", old_tz.c_str(), 1);
  }
  tzset();
}

}  // namespace
