// The SMBIOS facts of the machine's profile as telemetry reads them: the baseboard and processor structures
// the profile names (counts beyond a byte in the 16-bit fields), the BIOS date, and firmware without a table.
#include "system/hardware/smbios_reader.h"

#include <ctime>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/machine/system_info/system_info.h"
#include "tests/support/machine_fixture.h"

namespace plx::systools {
namespace {

class SmbiosReaderOnMachine : public plx::testing::machine_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    Json::Value& s = p.document["smbios"];
    s = smbios;
    return p;
  }
  Json::Value smbios = Json::Value(Json::objectValue);
};

Json::Value processor(const char* maker, std::uint64_t id, const char* version, int cores, int threads) {
  Json::Value cpu;
  cpu["manufacturer"] = maker;
  cpu["id"] = Json::UInt64(id);
  cpu["version"] = version;
  cpu["cores"] = cores;
  cpu["enabled_cores"] = cores;
  cpu["threads"] = threads;
  cpu["external_clock"] = 100;
  cpu["max_speed"] = 4700;
  cpu["current_speed"] = 3600;
  return cpu;
}

class SmbiosReaderWithHardware : public SmbiosReaderOnMachine {
 protected:
  void SetUp() override {
    smbios["bios_date"] = "07/14/2022";
    smbios["baseboard"]["manufacturer"] = "Board Makers";
    smbios["baseboard"]["product"] = "B-550";
    smbios["baseboard"]["serial"] = "BSN-7";
    smbios["processors"].append(processor("GenuineIntel", 0xBFEBFBFF000906EAull, "Core i7", 4, 8));
    smbios["processors"].append(processor("AuthenticAMD", 0x178BFBFF00A00F11ull, "Epyc", 300, 600));
    SmbiosReaderOnMachine::SetUp();
  }
};

TEST_F(SmbiosReaderWithHardware, TheProfilesBoardAndProcessorsReadBack) {
  const SmbiosReader r;
  EXPECT_EQ(r.major_version, 2);
  EXPECT_EQ(r.system_manufacturer, "Dorad Test Systems");
  EXPECT_EQ(r.system_product_name, "Virtual Machine");
  EXPECT_EQ(r.board_manufacturer, "Board Makers");
  EXPECT_EQ(r.board_product, "B-550");
  EXPECT_EQ(r.board_version, "");  // not in the profile: no string, not a shifted one
  EXPECT_EQ(r.board_serial_number, "BSN-7");
  std::tm date{};
  date.tm_year = 122;
  date.tm_mon = 6;
  date.tm_mday = 14;
  date.tm_isdst = -1;
  EXPECT_EQ(r.bios_release_date, static_cast<std::int64_t>(std::mktime(&date)) * 10000000);

  ASSERT_EQ(r.processors.size(), 2u);
  const auto& small = r.processors[0];
  EXPECT_EQ(small.manufacturer, "GenuineIntel");
  EXPECT_EQ(small.id, 0xBFEBFBFF000906EAull);
  EXPECT_EQ(small.version, "Core i7");
  EXPECT_EQ(small.core_count, 4);
  EXPECT_EQ(small.cores_enabled, 4);
  EXPECT_EQ(small.thread_count, 8);
  EXPECT_EQ(small.external_clock, 100);
  EXPECT_EQ(small.maximum_speed, 4700);
  EXPECT_EQ(small.current_speed, 3600);
  const auto& big = r.processors[1];
  EXPECT_EQ(big.manufacturer, "AuthenticAMD");
  EXPECT_EQ(big.core_count, 300);
  EXPECT_EQ(big.cores_enabled, 300);
  EXPECT_EQ(big.thread_count, 600);

  // The wide counts really sit in the 16-bit fields, behind 255 in the byte fields.
  const SmbiosTable table;
  std::vector<const SmbiosStructure*> cpus;
  for (const auto& s : table.structures)
    if (s.type == 4) cpus.push_back(&s);
  ASSERT_EQ(cpus.size(), 2u);
  EXPECT_EQ(cpus[0]->formatted[0x23], 4);
  EXPECT_EQ(cpus[0]->formatted[0x25], 8);
  EXPECT_EQ(cpus[1]->formatted[0x23], 0xFF);
  EXPECT_EQ(cpus[1]->formatted[0x24], 0xFF);
  EXPECT_EQ(cpus[1]->formatted[0x25], 0xFF);
  EXPECT_EQ(cpus[1]->word_field(0x2A, 0x2C), 300);
  EXPECT_EQ(cpus[1]->word_field(0x2E, 0x30), 600);
}

TEST_F(SmbiosReaderOnMachine, AProfileWithoutHardwareKeepsTheTableOfBiosAndSystemOnly) {
  const SmbiosTable table;
  ASSERT_EQ(table.structures.size(), 2u);
  EXPECT_EQ(table.structures[0].type, 0);
  EXPECT_EQ(table.structures[1].type, 1);
  const SmbiosReader r;
  EXPECT_NE(r.bios_release_date, 0);  // the built-in 01/01/2020
  EXPECT_TRUE(r.processors.empty());
  EXPECT_EQ(r.board_manufacturer, "");
}

class SmbiosReaderWithoutTable : public SmbiosReaderOnMachine {
 protected:
  void SetUp() override {
    smbios = false;
    SmbiosReaderOnMachine::SetUp();
  }
};

TEST_F(SmbiosReaderWithoutTable, FirmwareWithoutATableGivesNoFacts) {
  SetLastError(0);
  EXPECT_EQ(GetSystemFirmwareTable(RSMB, 0, nullptr, 0), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  const SmbiosReader r;
  EXPECT_EQ(r.major_version, 0);
  EXPECT_EQ(r.minor_version, 0);
  EXPECT_EQ(r.bios_release_date, 0);
  EXPECT_EQ(r.system_manufacturer, "");
  EXPECT_TRUE(r.processors.empty());
}

}  // namespace
}  // namespace plx::systools
