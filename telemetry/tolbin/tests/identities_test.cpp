// The identities in the telemetry client's form, in a module of brand 2: the product code and variant
// mapping, the answers that are always absent, the forwarded ones and the Ostrel sub-messages.
#include "telemetry/tolbin/identities.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "framework/mi/wrong_ifc_version.h"
#include "telemetry/events/identities.h"
#include "telemetry/events/tests/event_doubles.h"

namespace {

using namespace plx::event_manager;
using namespace plx::event_manager::tolbin;
using plx::event_manager::testing::FakeProductIdentity;

std::shared_ptr<FakeProductIdentity> Identity(std::optional<int> code, std::optional<int> variant) {
  auto identity = std::make_shared<FakeProductIdentity>();
  identity->code = code;
  identity->variant = variant;
  return identity;
}

TEST(TolbinProductIdentity, CodeAndVariantAreMappedForProductOne) {
  const struct {
    std::optional<int> code, variant;
    std::int32_t mapped_code;
    std::optional<int> edition;
  } cases[] = {
      {1, 3, 64, 7},   {1, 14, 64, 6},  {1, 12, 64, 5},  {1, 2, 64, 2},   {1, 5, 64, 0},
      {1, -1, 64, 0},  {1, 15, 64, 15}, {1, 20, 64, 20}, {7, 3, 7, 3},    {2, 3, 2, 3},
      {std::nullopt, 3, -1, 3},         {1, std::nullopt, 64, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.code.value_or(-99) << "/" << c.variant.value_or(-99));
    const TolbinProductIdentityImpl adapted(Identity(c.code, c.variant));
    EXPECT_EQ(adapted.GetProductCode(), c.mapped_code);
    std::int32_t edition = -99;
    EXPECT_EQ(adapted.GetEdition(edition), c.edition.has_value());
    if (c.edition) {
      EXPECT_EQ(edition, *c.edition);
    }
  }
}

TEST(TolbinProductIdentity, ForwardsTheRestAndNeverAnswersTheOwnedQueries) {
  auto identity = Identity(1, 3);
  identity->description = L"26.1.2834";
  identity->internal_version = 2834;
  identity->build_variant = 4;
  identity->partner = L"partner";
  identity->hw_id = L"HW";
  identity->guid = L"GUID";
  identity->fingerprint = L"FP";
  identity->tenant = L"tenant";
  const TolbinProductIdentityImpl adapted(identity);
  std::wstring text;
  std::int32_t number = 0;
  EXPECT_TRUE(adapted.GetVersion(text));
  EXPECT_EQ(text, L"26.1.2834");
  EXPECT_TRUE(adapted.GetBuild(number));
  EXPECT_EQ(number, 2834);
  EXPECT_TRUE(adapted.GetBuildVariant(number));
  EXPECT_EQ(number, 4);
  EXPECT_TRUE(adapted.GetHwid(text));
  EXPECT_EQ(text, L"HW");
  EXPECT_TRUE(adapted.GetGuid(text));
  EXPECT_EQ(text, L"GUID");
  EXPECT_TRUE(adapted.GetFingerprint(text));
  EXPECT_EQ(text, L"FP");
  EXPECT_TRUE(adapted.GetTenantId(text));
  EXPECT_EQ(text, L"tenant");
  EXPECT_TRUE(adapted.GetPartnerId(text));
  EXPECT_EQ(text, L"partner");
  EXPECT_FALSE(adapted.GetVpnName(text));
  // Mode, state, language, GUI version and the two outside ids are always absent.
  std::string narrow;
  std::int64_t wide = 0;
  EXPECT_FALSE(adapted.GetMode(number));
  EXPECT_FALSE(adapted.GetState(number));
  EXPECT_FALSE(adapted.GetLanguage(text));
  EXPECT_FALSE(adapted.GetGuiVersion(narrow));
  EXPECT_FALSE(adapted.GetGoogleId(text));
  EXPECT_FALSE(adapted.GetFacebookId(wide));
}

TEST(TolbinProductIdentity, SubMessagesAreParsedOnceAndBadBytesLeaveThemEmpty) {
  auto identity = Identity(7, std::nullopt);
  plx::ostrel::proto::Migration migration;
  migration.set_migrid("m-1");
  const std::string bytes = migration.SerializeAsString();
  identity->custom["tolbin::ostrel_migration"] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  identity->custom["tolbin::ab_test"] = std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF};
  identity->custom["tolbin::ostrel_smb"] = std::vector<std::uint8_t>{};
  const TolbinProductIdentityImpl adapted(identity);

  std::shared_ptr<const plx::ostrel::proto::Migration> first, second;
  adapted.GetMigration(first);
  adapted.GetMigration(second);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->migrid(), "m-1");
  EXPECT_EQ(first.get(), second.get());
  std::shared_ptr<const plx::ostrel::proto::ABTest> ab_test;
  adapted.GetAbTest(ab_test);
  EXPECT_FALSE(ab_test);
  std::shared_ptr<const plx::ostrel::proto::SMB> smb, smb_again;
  adapted.GetSmb(smb);
  adapted.GetSmb(smb_again);
  ASSERT_TRUE(smb);
  EXPECT_FALSE(smb->has_managed_state());
  EXPECT_EQ(smb.get(), smb_again.get());
  std::shared_ptr<const plx::ostrel::proto::Product> product;
  adapted.GetOstrelProduct(product);
  EXPECT_FALSE(product);
}

TEST(TolbinIdentities, WrappedIdentitiesOfAnotherVersionAreRefused) {
  class OldIdentity final : public plx::mi::Exportable<IUserIdentity> {
   public:
    unsigned InterfaceVersion() const override { return 1; }
    const char* ImplementationTypeName() const noexcept override { return "OldIdentity"; }
    bool GetUuid(std::wstring&) const override { return false; }
    bool GetSecondaryId(std::wstring&) const override { return false; }
  };
  EXPECT_THROW(TolbinUserIdentityImpl(std::make_shared<OldIdentity>()), plx::WrongIfcVersion);
  const TolbinUserIdentityImpl user(std::make_shared<plx::event_manager::detail::UserIdentity>(L"u-1", L""));
  std::wstring text;
  EXPECT_TRUE(user.GetUuid(text));
  EXPECT_EQ(text, L"u-1");
  EXPECT_FALSE(user.GetSecondaryId(text));
}

}  // namespace
