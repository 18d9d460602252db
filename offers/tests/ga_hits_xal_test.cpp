// The installer's web-analytics hits under the sister brand: its tracking ids and document host, and the
// result page of an upgrade, whose flag goes to cd25.
#include <gtest/gtest.h>

#include "offers/ga_installation.h"
#include "offers/tests/ga_hits_support.h"
#include "telemetry/installer/ga_translator.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::mervik;
using namespace plx::mervik::testing;

class GaHitsXal : public plx::testing::machine_test {};

TEST_F(GaHitsXal, AnUpgradesResultPageCarriesTheSisterBrandsDimensions) {
  GaTranslator translator;
  LocalStorage store = InstallationStore();
  store.edition = 15;
  store.installed_version = kVersion23_1_5;
  const auto view = CreateGaInstallationHit(kGaPageResult, store);
  std::string tracking_id;
  ASSERT_TRUE(translator.GetTrackingId(*view, tracking_id));
  EXPECT_EQ(tracking_id, kGaTrackingIdSister);
  const Pairs hit = ParseHit(translator.Translate(*view, tracking_id));
  EXPECT_EQ(Value(hit, "dh"), kGaDocumentHostSister);
  EXPECT_EQ(Value(hit, "an"), "Xal%20Free%20Antivirus");
  EXPECT_EQ(Value(hit, "cm1"), "1");
  EXPECT_EQ(Value(hit, "cm5"), "1");
  EXPECT_EQ(Value(hit, "cd25"), "1");
  EXPECT_EQ(Value(hit, "cd18"), "<absent>");

  const auto event = CreateGaInstallationEvent(kGaPageResult, store);
  ASSERT_TRUE(translator.GetTrackingId(*event, tracking_id));
  EXPECT_EQ(tracking_id, kGaTrackingIdSisterInstallation);
  const Pairs installation = ParseHit(translator.Translate(*event, tracking_id));
  EXPECT_EQ(Value(installation, "cm15"), "1");
  EXPECT_EQ(Value(installation, "ev"), "1");
}

}  // namespace
