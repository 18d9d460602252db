// The machine fingerprint: how it is assembled from the firmware's identifiers, the variants, the cache,
// and the SMBIOS reader on well-formed and malformed tables.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "system/hardware/midex.h"
#include "system/hardware/smbios_info.h"
#include "system/hardware/tests/smbios_builder.h"
#include "tests/support/machine_fixture.h"

namespace plx::utils {
namespace {

using plx::testing::area;
using plx::testing::bytes;
using plx::testing::smbios_builder;


bytes md5(const bytes& b) {
  bytes out(16);
  unsigned n = 0;
  EVP_Digest(b.data(), b.size(), out.data(), &n, EVP_md5(), nullptr);
  return out;
}

smbios_builder full_table() {
  smbios_builder b;
  b.add(0, area(0x12, {{8, 1}}), {"03/15/2021"});
  bytes system = area(0x1B, {{7, 1}});
  for (int i = 0; i < 16; ++i) system[8 + i] = static_cast<std::uint8_t>(0xA0 + i);
  b.add(1, system, {"  SYS-SN \t"});
  b.add(2, area(0x0F, {{7, 1}, {8, 2}}), {"BOARD-SN", "BOARD-TAG"});
  b.add(3, area(0x15, {{7, 2}, {8, 1}}), {"ENC-TAG", "ENC-SN"});
  bytes processor = area(0x30, {{0x20, 1}, {0x21, 2}});
  for (int i = 0; i < 8; ++i) processor[8 + i] = static_cast<std::uint8_t>(i + 1);
  b.add(4, processor, {"CPU-SN", "CPU-TAG"});
  b.add(17, area(0x28, {{0x18, 1}, {0x19, 2}, {0x1A, 3}}), {"M1-SN", "M1-TAG", "M1-PN"});
  b.add(17, area(0x28, {{0x18, 1}, {0x1A, 2}}), {"M2-SN", "M2-PN"});  // no asset tag
  b.add(22, area(0x1A, {{7, 1}}), {"BAT-SN"});
  b.add(39, area(0x16, {{8, 1}, {9, 2}, {0x0A, 3}}), {"PSU-SN", "PSU-TAG", "PSU-PN"});
  b.add(127, area(4, {}), {});
  return b;
}

TEST(SmbiosIdentity, NewRecordIsEmpty) {
  // Constructed over bytes that are not zero, as on a reused stack.
  alignas(SmbiosIdentity) unsigned char storage[sizeof(SmbiosIdentity)];
  std::memset(storage, 0xA5, sizeof storage);
  const SmbiosIdentity* record = new (storage) SmbiosIdentity();
  EXPECT_EQ(record->result, 0u);
  for (const std::string* text :
       {&record->SystemInformationSN, &record->BoardInformationSN, &record->BoardInformationTAG,
        &record->EnclosureInformatonSN, &record->EnclosureInformatonTAG, &record->ProcessorSN, &record->ProcessorTAG,
        &record->MemoryPN, &record->MemorySN, &record->MemoryTAG, &record->BatterySN, &record->PowerSupplyPN,
        &record->PowerSupplySN, &record->PowerSupplyTAG}) {
    EXPECT_TRUE(text->empty());
  }
  EXPECT_EQ(bytes(record->SystemUUID, record->SystemUUID + 16), bytes(16, 0));
  EXPECT_EQ(bytes(record->ProcessorID, record->ProcessorID + 8), bytes(8, 0));
  EXPECT_EQ(record->BiosReleaseDate, 0);
  record->~SmbiosIdentity();
}

TEST(SmbiosIdentity, ReadsEveryComponentOfAVersion23Table) {
  const bytes raw = full_table().raw(2, 3);
  const SmbiosIdentity s = ParseSmbiosInfo(raw.data(), raw.size());
  EXPECT_EQ(s.result, 0u);
  EXPECT_EQ(s.SystemInformationSN, "SYS-SN");
  EXPECT_EQ(s.SystemUUID[0], 0xA0);
  EXPECT_EQ(s.SystemUUID[15], 0xAF);
  EXPECT_EQ(s.BoardInformationSN, "BOARD-SN");
  EXPECT_EQ(s.BoardInformationTAG, "BOARD-TAG");
  EXPECT_EQ(s.EnclosureInformatonSN, "ENC-SN");
  EXPECT_EQ(s.EnclosureInformatonTAG, "ENC-TAG");
  EXPECT_EQ(s.ProcessorID[0], 1);
  EXPECT_EQ(s.ProcessorID[7], 8);
  EXPECT_EQ(s.ProcessorSN, "CPU-SN");
  EXPECT_EQ(s.ProcessorTAG, "CPU-TAG");
  EXPECT_EQ(s.MemoryPN, "M1-PNM2-PN");
  EXPECT_EQ(s.MemorySN, "M1-SNM2-SN");
  EXPECT_EQ(s.MemoryTAG, "M1-TAG");
  EXPECT_EQ(s.BatterySN, "BAT-SN");
  EXPECT_EQ(s.PowerSupplyPN, "PSU-PN");
  EXPECT_EQ(s.PowerSupplySN, "PSU-SN");
  EXPECT_EQ(s.PowerSupplyTAG, "PSU-TAG");
  EXPECT_EQ(s.BiosReleaseDate, 1615766400);  // 2021-03-15T00:00:00Z
}

TEST(SmbiosIdentity, Version20TablesLackTheLaterFields) {
  const bytes raw = full_table().raw(2, 0);
  const SmbiosIdentity s = ParseSmbiosInfo(raw.data(), raw.size());
  EXPECT_EQ(s.SystemInformationSN, "SYS-SN");
  EXPECT_EQ(s.ProcessorID[0], 1) << "the processor id is in every version";
  const std::uint8_t zero[16] = {};
  EXPECT_EQ(0, std::memcmp(s.SystemUUID, zero, 16));
  for (const std::string* absent : {&s.ProcessorSN, &s.ProcessorTAG, &s.MemoryPN, &s.MemorySN, &s.MemoryTAG,
                                    &s.BatterySN, &s.PowerSupplyPN, &s.PowerSupplySN, &s.PowerSupplyTAG})
    EXPECT_EQ(*absent, "");
}

TEST(SmbiosIdentity, MalformedTablesGiveEmptyFieldsNotFaults) {
  const bytes good = full_table().raw(2, 3);
  std::vector<std::pair<const char*, bytes>> cases = {
      {"empty", {}},
      {"header only", bytes(good.begin(), good.begin() + 8)},
      {"cut in the middle", bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
      {"version 1", full_table().raw(1, 9)},
  };
  bytes long_length = good;
  long_length[4] = 0xFF, long_length[5] = 0xFF;  // claims more table than there is
  cases.push_back({"length past the data", long_length});
  bytes short_structure = good;
  short_structure[9] = 2;  // the first structure's formatted length below its header
  cases.push_back({"formatted length 2", short_structure});
  bytes bad_string = smbios_builder().add(1, area(0x1B, {{7, 9}}), {"only one"}).raw(2, 3);
  cases.push_back({"string number past the set", bad_string});
  for (const auto& [what, raw] : cases) {
    const SmbiosIdentity s = ParseSmbiosInfo(raw.data(), raw.size());
    EXPECT_EQ(s.SystemInformationSN.find("only"), std::string::npos) << what;
    EXPECT_TRUE(s.BoardInformationSN.empty() || s.BoardInformationSN == "BOARD-SN") << what;
  }
  EXPECT_EQ(ParseSmbiosInfo(nullptr, 0).result, 1168u);
  EXPECT_EQ(ParseSmbiosInfo(cases[3].second.data(), cases[3].second.size()).result, 1816u);
}

class Midex : public testing::machine_test {
 protected:
  void SetUp() override {
    ResetMidexCache();
    machine_test::SetUp();
  }
};

TEST_F(Midex, Variant1IsTheMd5OfZeroDiskDigestAndHardwareDigest) {
  std::uint8_t fingerprint[16], digests[32];
  MidexComponents components;
  ASSERT_EQ(ComputeMidex(1, fingerprint, digests, &components), 0u);
  // The machine's firmware table has a system serial and UUID and no processor: its id counts as zeros.
  const std::string serial = "0000-0000-0000";
  ASSERT_EQ(components.size(), 3u);
  EXPECT_EQ(components.at("SystemInformationSN"), bytes(serial.begin(), serial.end()));
  ASSERT_EQ(components.at("SystemUUID").size(), 16u);
  EXPECT_EQ(components.at("ProcessorID"), bytes(8, 0));

  bytes hardware_input(serial.begin(), serial.end());
  hardware_input.insert(hardware_input.end(), components.at("SystemUUID").begin(), components.at("SystemUUID").end());
  hardware_input.insert(hardware_input.end(), 8, 0);
  bytes expected_digests(16, 0);
  const bytes hardware = md5(hardware_input);
  expected_digests.insert(expected_digests.end(), hardware.begin(), hardware.end());
  EXPECT_EQ(bytes(digests, digests + 32), expected_digests);
  EXPECT_EQ(bytes(fingerprint, fingerprint + 16), md5(expected_digests));

  std::uint8_t again[32];
  ASSERT_EQ(ComputeMidexVariant1(nullptr, again), 0u);
  EXPECT_EQ(0, std::memcmp(again, digests, 32));
  std::int64_t date = -1;
  EXPECT_TRUE(LastBiosReleaseDate(&date));
}

TEST_F(Midex, Variant2LeavesOutTheUpgradableParts) {
  MidexComponents one, two;
  std::uint8_t f1[16], f2[16];
  ASSERT_EQ(ComputeMidex(1, f1, nullptr, &one), 0u);
  ASSERT_EQ(ComputeMidex(2, f2, nullptr, &two), 0u);
  EXPECT_TRUE(one.count("ProcessorID"));
  EXPECT_FALSE(two.count("ProcessorID"));
  EXPECT_TRUE(two.count("SystemUUID"));
  EXPECT_NE(0, std::memcmp(f1, f2, 16));
}

TEST_F(Midex, OtherVariantsAreRefusedAndTheResultIsCached) {
  std::uint8_t untouched[16];
  std::memset(untouched, 0x77, sizeof(untouched));
  EXPECT_EQ(ComputeMidex(3, untouched, nullptr, nullptr), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(ComputeMidex(0, untouched, nullptr, nullptr), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(untouched[0], 0x77);

  std::uint8_t first[16], second[16], fresh[16];
  ASSERT_EQ(ComputeMidex(1, first, nullptr, nullptr), 0u);
  // The hardware changes: the process keeps the fingerprint it computed.
  platform::machine_profile other;
  other.smbios_serial = L"9999-CHANGED";
  testing::temp_machine changed(other);
  ASSERT_EQ(ComputeMidex(1, second, nullptr, nullptr), 0u);
  EXPECT_EQ(0, std::memcmp(first, second, 16));
  ResetMidexCache();
  ASSERT_EQ(ComputeMidex(1, fresh, nullptr, nullptr), 0u);
  EXPECT_NE(0, std::memcmp(first, fresh, 16));
}

}  // namespace
}  // namespace plx::utils
