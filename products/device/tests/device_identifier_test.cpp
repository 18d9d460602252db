// The device identity with a machine id whose hardware sources the test changes: the fingerprint survives one
// changed source and follows most; the endpoint id is made once, cleaned of quotes, and taken from the security
// brand's file, which a product of another brand reads but never writes.
#include "products/device/device_identifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/crypto/md5.h"
#include "base/log/tests/recording_logger.h"
#include "products/device/permanent_storage.h"
#include "tests/support/machine_fixture.h"

namespace plx {
namespace {

using log::testing::recording_logger;

// A machine id over sources the test sets: mode 2 is the MD5 of the stored form of the sources.
class scripted_midex final : public utils::midex {
 public:
  explicit scripted_midex(const utils::MidexComponents* sources) : sources_(sources) {}
  std::vector<std::uint8_t> Get(DWORD mode, std::size_t length, utils::MidexComponents* sources) const override {
    if (mode == 1) return std::vector<std::uint8_t>(length, 0x5A);
    const auto form = device_identifier::serialize_sources(*sources_);
    std::vector<std::uint8_t> id(16);
    root::md5_compute(form.data(), form.size(), id.data());
    if (sources) *sources = *sources_;
    return id;
  }

 private:
  const utils::MidexComponents* sources_;
};

class scripted_identifier final : public device_identifier {
 public:
  scripted_identifier(std::shared_ptr<log::ILogger> logger, const utils::MidexComponents* sources)
      : device_identifier(std::move(logger)), sources_(sources) {
    CreateComponents();
  }
  std::unique_ptr<utils::midex> CreateMidex() const override { return std::make_unique<scripted_midex>(sources_); }

 private:
  const utils::MidexComponents* sources_;
};

bool logged(const std::wstring& text) {
  const auto calls = log::testing::calls_snapshot();
  return std::any_of(calls.begin(), calls.end(), [&](const auto& c) { return c.wide == text; });
}

class DeviceIdentity : public testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    logger->threshold = log::debug;
    sources = {{"BoardInformationSN", {1, 2}}, {"DiskSN1", {3}}, {"ProcessorID", {4, 5, 6}}, {"SystemUUID", {7}}};
  }
  std::unique_ptr<scripted_identifier> make() { return std::make_unique<scripted_identifier>(logger, &sources); }
  std::wstring stored(const permanent_storage_key& key) {
    return permanent_storage::factory().Create(nullptr)->Load(key, L"<none>");
  }

  std::shared_ptr<recording_logger> logger = std::make_shared<recording_logger>();
  utils::MidexComponents sources;
  std::vector<std::string> changed;
};

TEST_F(DeviceIdentity, TheFingerprintSurvivesOneChangedSourceAndFollowsMost) {
  const std::wstring first = make()->GetFingerprint(changed);
  EXPECT_TRUE(logged(L"Storing the new fingerprint"));
  ASSERT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos);
  EXPECT_EQ(stored(device_keys::kFingerprint), first);
  EXPECT_NE(stored(device_keys::kSourceData), L"<none>");
  EXPECT_TRUE(changed.empty());

  sources["DiskSN1"] = {9, 9};
  EXPECT_EQ(make()->GetFingerprint(changed), first);
  EXPECT_EQ(changed, std::vector<std::string>{"DiskSN1"});
  EXPECT_TRUE(logged(L"Fingerprint source data are updated."));
  // The new source data were stored: the next change of one more source is again a single change.
  sources["SystemUUID"] = {8};
  EXPECT_EQ(make()->GetFingerprint(changed), first);
  EXPECT_EQ(changed, std::vector<std::string>{"SystemUUID"});

  sources["BoardInformationSN"] = {0};
  sources["ProcessorID"] = {0};
  const std::wstring moved = make()->GetFingerprint(changed);
  EXPECT_NE(moved, first);
  EXPECT_EQ(changed, (std::vector<std::string>{"BoardInformationSN", "ProcessorID"}));
  EXPECT_TRUE(logged(L"Fingerprint source data changed to much, update it."));
  EXPECT_EQ(stored(device_keys::kFingerprint), moved);
}

TEST_F(DeviceIdentity, SourceDataThatCannotBeReadCountAsNone) {
  const std::wstring first = make()->GetFingerprint(changed);
  permanent_storage::factory().Create(nullptr)->Store(device_keys::kSourceData, L"AAAA");
  sources["DiskSN1"] = {9};
  const std::wstring next = make()->GetFingerprint(changed);
  EXPECT_NE(next, first);
  EXPECT_TRUE(logged(L"Load source data failed (data is probably corrupted)."));
}

TEST_F(DeviceIdentity, StoredSourcesParseBackAndShortInputFails) {
  const auto form = device_identifier::serialize_sources(sources);
  EXPECT_EQ(device_identifier::parse_sources(form.data(), form.size()), sources);
  const std::vector<std::uint8_t> empty = {0, 0, 0, 0};
  EXPECT_EQ(device_identifier::serialize_sources({}), empty);
  try {
    device_identifier::parse_sources(form.data(), form.size() - 1);
    ADD_FAILURE();
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), 232);
    EXPECT_STREQ(e.what(), "Not enough data in buffer");
  }
}

TEST_F(DeviceIdentity, TheEndpointIdIsMadeOnceAndRenewedOnRequest) {
  auto identity = make();
  const std::wstring id = identity->GetEndpointId();
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[8], L'-');
  EXPECT_EQ(id[14], L'4');  // version 4
  EXPECT_EQ(id.find_first_not_of(L"0123456789abcdef-"), std::wstring::npos);
  EXPECT_EQ(stored(device_keys::kEndpointId), id);
  EXPECT_EQ(make()->GetEndpointId(), id);
  identity->RenewEndpointId();
  EXPECT_NE(identity->GetEndpointId(), id);
  EXPECT_EQ(stored(device_keys::kEndpointId), identity->GetEndpointId());
}

TEST_F(DeviceIdentity, StoredIdsLoseTheirQuotesAndIdsOfAnotherLengthAreReplaced) {
  auto storage = permanent_storage::factory().Create(nullptr);
  storage->Store(device_keys::kEndpointId, L"\"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9\"");
  EXPECT_EQ(make()->GetEndpointId(), L"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9");
  storage->Store(device_keys::kEndpointId, L"short");
  const std::wstring replaced = make()->GetEndpointId();
  EXPECT_EQ(replaced.size(), 36u);
  EXPECT_EQ(stored(device_keys::kEndpointId), replaced);
}

TEST_F(DeviceIdentity, TheSecurityBrandsFileWinsAndIsNeverWrittenByAnotherBrand) {
  const auto lc_ini = machine().host_c("ProgramData/Tolvar/{2B94E7C1-5A0D-4F38-9E6B-71C3D8A2F045}/LC.INI");
  EXPECT_EQ(device_identifier::sister_file_path(),
            L"C:\\ProgramData\\Tolvar\\{2B94E7C1-5A0D-4F38-9E6B-71C3D8A2F045}\\LC.INI");
  // This test program is a module of the main brand: its own id goes nowhere near the file.
  make()->GetEndpointId();
  EXPECT_FALSE(std::filesystem::exists(lc_ini));

  std::filesystem::create_directories(lc_ini.parent_path());
  const std::string content = "[MID]\r\nValue=a1b2c3d4-e5f6-4789-8abc-def012345678\r\nXRef=Adapters|MID\r\n";
  std::ofstream(lc_ini, std::ios::binary) << content;
  EXPECT_EQ(make()->GetEndpointId(), L"a1b2c3d4-e5f6-4789-8abc-def012345678");
  EXPECT_EQ(stored(device_keys::kEndpointId), L"a1b2c3d4-e5f6-4789-8abc-def012345678");
  make()->RenewEndpointId();
  std::ifstream in(lc_ini, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
}

}  // namespace
}  // namespace plx
