#include <gtest/gtest.h>

#include <ctime>

#include "platform/machine/machine.h"
#include "system/hardware/smbios_table.h"
#include "system/hardware/tests/smbios_builder.h"
#include "tests/support/machine_fixture.h"

namespace plx::systools {
namespace {

using plx::testing::area;
using plx::testing::bytes;
using plx::testing::smbios_builder;

// A processor structure of `length` bytes with the given counts at 0x23.. and their 16-bit forms at 0x2A...
bytes processor(std::size_t length, std::uint8_t cores) {
  bytes p = area(length, {{4, 1}, {0x10, 2}});
  const std::pair<std::size_t, std::uint8_t> fields[] = {
      {8, 0x11}, {9, 0x22}, {10, 0x33}, {11, 0x44}, {12, 0x55}, {13, 0x66}, {14, 0x77}, {15, 0x08},
      {0x12, 100}, {0x14, 0xB8}, {0x15, 0x0B}, {0x16, 0xD0}, {0x17, 0x07}, {0x23, cores}, {0x24, 6}, {0x25, 12},
      {0x2A, 0x40}, {0x2B, 0x01}};
  for (auto [at, value] : fields)
    if (at < length) p[at] = value;
  return p;
}

TEST(SmbiosTable, ReadsTheReportedFieldsAndKeepsEveryStructure) {
  smbios_builder b;
  b.add(0, area(0x12, {{4, 1}, {5, 2}, {8, 3}}), {"Vendor", " 1.2 ", "03/15/2021"});
  b.add(1, area(0x1B, {{4, 1}, {5, 2}, {6, 3}, {7, 4}, {0x1A, 5}}), {"Maker", "Model", "V1", "SN-1", "Fam"});
  b.add(2, area(0x0F, {{4, 1}, {5, 2}, {6, 3}, {7, 4}}), {"BoardCo", "Board", "B1", "BSN"});
  b.add(4, processor(0x30, 8), {"CPU0", "Some CPU"});
  b.add(17, area(0x28, {}), {});
  b.add(127, area(4, {}), {});
  const SmbiosTable t(b.raw(3, 4));
  EXPECT_EQ(t.major_version, 3);
  EXPECT_EQ(t.minor_version, 4);
  ASSERT_EQ(t.structures.size(), 5u);  // the end-of-table marker is not kept
  EXPECT_EQ(t.structures[4].type, 17);
  EXPECT_EQ(t.bios.vendor, "Vendor");
  EXPECT_EQ(t.bios.version, "1.2");
  std::tm date{};
  date.tm_year = 121;
  date.tm_mon = 2;
  date.tm_mday = 15;
  date.tm_isdst = -1;
  EXPECT_EQ(t.bios.release_date, static_cast<std::int64_t>(std::mktime(&date)) * 10000000);
  EXPECT_EQ(t.system_manufacturer, "Maker");
  EXPECT_EQ(t.system_product_name, "Model");
  EXPECT_EQ(t.system_version, "V1");
  EXPECT_EQ(t.system_serial_number, "SN-1");
  EXPECT_EQ(t.system_family, "Fam");
  EXPECT_EQ(t.board_manufacturer, "BoardCo");
  EXPECT_EQ(t.board_serial_number, "BSN");
  ASSERT_EQ(t.processors.size(), 1u);
  const SmbiosProcessor& p = t.processors[0];
  EXPECT_EQ(p.socket_designation, "CPU0");
  EXPECT_EQ(p.version, "Some CPU");
  EXPECT_EQ(p.processor_id[0], 0x44332211u);
  EXPECT_EQ(p.processor_id[1], 0x08776655u);
  EXPECT_EQ(p.core_count, 8);
  EXPECT_EQ(p.cores_enabled, 6);
  EXPECT_EQ(p.thread_count, 12);
  EXPECT_EQ(p.external_clock, 100);
  EXPECT_EQ(p.maximum_speed, 3000);
  EXPECT_EQ(p.current_speed, 2000);
}

TEST(SmbiosTable, CoreCountsOf0xFFUseTheWideFieldsWithinTheStructure) {
  struct row {
    std::size_t length;
    std::uint16_t cores;
  };
  for (const row& r : {row{0x30, 0x140}, row{0x2B, 0}, row{0x23, 0}}) {
    smbios_builder b;
    b.add(4, processor(r.length, 0xFF), {"CPU0"});
    b.add(127, area(4, {}), {});
    const SmbiosTable t(b.raw(3, 0));
    ASSERT_EQ(t.processors.size(), 1u) << r.length;
    EXPECT_EQ(t.processors[0].core_count, r.cores) << r.length;
  }
}

TEST(SmbiosTable, DatesOtherThanTenCharactersAndBadStringNumbersAreEmpty) {
  smbios_builder b;
  b.add(0, area(0x12, {{4, 9}, {5, 1}, {8, 1}}), {"3/5/2021"});
  b.add(127, area(4, {}), {});
  const SmbiosTable t(b.raw(2, 8));
  EXPECT_EQ(t.bios.release_date, 0);
  EXPECT_EQ(t.bios.vendor, "");  // string number 9 of 1
  EXPECT_EQ(t.bios.version, "3/5/2021");
}

TEST(SmbiosTable, AStructureWithoutStringsIsFollowedCorrectly) {
  smbios_builder b;
  b.add(17, area(0x28, {}), {});  // double NUL
  b.add(2, area(0x0F, {{4, 1}}), {"After"});
  b.add(127, area(4, {}), {});
  const SmbiosTable t(b.raw(3, 0));
  ASSERT_EQ(t.structures.size(), 2u);
  EXPECT_TRUE(t.structures[0].strings.empty());
  EXPECT_EQ(t.board_manufacturer, "After");
}

TEST(SmbiosTable, BoundedReaders) {
  SmbiosStructure s;
  s.formatted = {4, 6, 0, 0, 0x34, 0x12};
  s.strings = {"  padded\t"};
  EXPECT_EQ(s.word(4), 0x1234u);
  EXPECT_EQ(s.word(5), 0u);
  EXPECT_EQ(s.word(2), 0x12340000u);
  EXPECT_EQ(s.byte_field(4, 6), 0x34);
  EXPECT_EQ(s.byte_field(4, 7), 0);
  EXPECT_EQ(s.word_field(4, 7), 0);
  s.formatted[3] = 1;
  EXPECT_EQ(s.string(3), "padded");
  EXPECT_EQ(s.string(9), "");
}

TEST(SmbiosTable, MalformedTablesStayWithinBounds) {
  const bytes good = [] {
    smbios_builder b;
    b.add(1, area(0x1B, {{4, 1}}), {"Maker"});
    b.add(2, area(0x0F, {{4, 1}}), {"Board"});
    return b.raw(3, 0);
  }();
  struct row {
    const char* what;
    bytes raw;
    std::size_t structures;
  };
  bytes length_past_data = good;
  length_past_data[4] = static_cast<std::uint8_t>(good.size());  // the header counts more than there is
  bytes structure_past_table = good;
  structure_past_table[8 + 1] = 0xF0;
  bytes short_structure = good;
  short_structure[8 + 1] = 2;
  bytes unterminated = good;
  unterminated.resize(good.size() - 2);  // the last string set loses its NULs
  unterminated[4] = static_cast<std::uint8_t>(unterminated.size() - 8);
  const row rows[] = {
      {"empty", {}, 0},
      {"header only", bytes(good.begin(), good.begin() + 8), 0},
      {"length past the data", length_past_data, 0},
      {"structure past the table", structure_past_table, 0},
      {"structure shorter than its header", short_structure, 0},
      {"unterminated strings", unterminated, 2},
      {"table of four bytes", {0, 3, 0, 0, 4, 0, 0, 0, 1, 4, 0, 0}, 0},
  };
  for (const row& r : rows) {
    const SmbiosTable t(r.raw);
    EXPECT_EQ(t.structures.size(), r.structures) << r.what;
  }
  const SmbiosTable t(unterminated);
  EXPECT_EQ(t.board_manufacturer, "Board");
}

using SmbiosTableOnMachine = plx::testing::machine_test;

TEST_F(SmbiosTableOnMachine, ReadsTheFirmwareOfTheProfile) {
  const std::vector<std::uint8_t> raw = ReadRawSmbios();
  ASSERT_GT(raw.size(), 8u);
  const SmbiosTable t;
  EXPECT_EQ(t.system_manufacturer, "Dorad Test Systems");
  EXPECT_EQ(t.system_product_name, "Virtual Machine");
  EXPECT_FALSE(t.structures.empty());
}

}  // namespace
}  // namespace plx::systools
