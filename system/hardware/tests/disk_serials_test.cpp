#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/devices/devices.h"
#include "platform/volumes/volumes.h"
#include "system/hardware/disk_serials.h"
#include "system/hardware/midex.h"
#include "tests/support/machine_fixture.h"

namespace plx::utils {
namespace {

using bytes = std::vector<std::uint8_t>;

constexpr DWORD k_storage_query_property = 0x002D1400;
constexpr DWORD k_smart_get_version = 0x00074080;
constexpr DWORD k_smart_rcv_drive_data = 0x0007C088;
constexpr DWORD k_scsi_miniport = 0x0004D008;

// A storage device descriptor with the serial text at offset 40.
bytes storage_descriptor(const std::string& serial) {
  bytes out(40 + serial.size() + 1, 0);
  const DWORD offset = 40;
  std::memcpy(out.data() + 24, &offset, 4);
  std::memcpy(out.data() + 40, serial.data(), serial.size());
  return out;
}

// An identify reply with the serial in words 10 to 19 (bytes of each word swapped) at `at`.
bytes identify_reply(const std::string& serial, std::size_t size, std::size_t at) {
  bytes out(size, 0);
  std::string padded = serial;
  padded.resize(20, ' ');
  for (std::size_t i = 0; i < 20; i += 2) {
    out[at + i] = static_cast<std::uint8_t>(padded[i + 1]);
    out[at + i + 1] = static_cast<std::uint8_t>(padded[i]);
  }
  return out;
}

bytes md5(const bytes& b) {
  bytes out(16);
  unsigned n = 0;
  EVP_Digest(b.data(), b.size(), out.data(), &n, EVP_md5(), nullptr);
  return out;
}

TEST(DiskSerials, MajorityIsTheMostFrequentFirstOfEqualCounts) {
  struct row {
    DiskSerials serials;
    const char* majority;
  };
  const row rows[] = {
      {{0, "A", "B", "A", "B"}, "A"},
      {{0, "B", "A", "A", "B"}, "B"},
      {{0, "A", "B", "B", "C"}, "B"},
      {{0, "", "", "", "D"}, "D"},
      {{0, "", "", "", ""}, ""},
  };
  for (const row& r : rows) EXPECT_EQ(MajorityDiskSerial(r.serials), r.majority) << r.majority;
}

TEST(DiskSerials, OldStyleStorageSerialsAreDecodedAndPairSwapped) {
  struct row {
    std::string text;
    const char* decoded;
  };
  const row rows[] = {
      {"3132333435363738", "21436587"},  // hex of "12345678"
      {"4142434", "BAC"},                // an incomplete last pair is dropped
      {"2020", ""},                      // two spaces, trimmed away
      {"WD-1234", "DW1-324"},            // not hex: the text itself
      {"0a41", "a014"},                  // a non-printable byte gives up the hex reading
      {" 1 2", "1 2"},                   // white space is a zero digit, so 0x01 gives up too
      {std::string("ab\x01", 3), ""},    // neither hex nor printable
  };
  for (const row& r : rows) EXPECT_EQ(DecodeHexSerial(r.text), r.decoded) << r.text;
}

class DiskSerialsOnMachine : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    ResetMidexCache();
    machine_test::SetUp();
  }
  void TearDown() override {
    platform::unregister_device(L"PhysicalDrive0");
    platform::unregister_device(L"Scsi0:");
    SetMidexCpuid(nullptr);
    ResetMidexCache();
    machine_test::TearDown();
  }
  // Sources 1 and 4 report `a`, sources 2 and 3 (both SMART drive data) report `b`.
  void script_disks(const std::string& a, const std::string& b) {
    drive_ = std::make_shared<platform::scripted_device>();
    drive_->answer(k_storage_query_property, storage_descriptor(a));
    bytes version(24, 0);
    version[3] = 1;  // IDE device map: one drive
    drive_->answer(k_smart_get_version, version);
    drive_->answer(k_smart_rcv_drive_data, identify_reply(b, 528, 36));
    platform::register_device(L"PhysicalDrive0", drive_);
    scsi_ = std::make_shared<platform::scripted_device>();
    scsi_->answer(k_scsi_miniport, identify_reply(a, 556, 64));
    platform::register_device(L"Scsi0:", scsi_);
  }
  std::shared_ptr<platform::scripted_device> drive_, scsi_;
};

TEST_F(DiskSerialsOnMachine, FourSourcesAndTheirMajority) {
  script_disks("  SERIAL-A ", "SERIAL-B");
  const DiskSerials s = CollectDiskSerials();
  EXPECT_EQ(s.DiskSN1, "SERIAL-A");
  EXPECT_EQ(s.DiskSN2, "SERIAL-B");
  EXPECT_EQ(s.DiskSN3, "SERIAL-B");
  EXPECT_EQ(s.DiskSN4, "SERIAL-A");
  EXPECT_EQ(MajorityDiskSerial(s), "SERIAL-A");
  // The SMART identify request: 512-byte buffer, one sector, master drive, identify.
  bool smart_seen = false;
  for (const auto& call : drive_->calls()) {
    if (call.code != k_smart_rcv_drive_data || call.input.size() != 32) continue;
    smart_seen = true;
    EXPECT_EQ(call.input[0], 0x00);
    EXPECT_EQ(call.input[1], 0x02);
    EXPECT_EQ(call.input[5], 1);
    EXPECT_EQ(call.input[9], 0xA0);
    EXPECT_EQ(call.input[10], 0xEC);
  }
  EXPECT_TRUE(smart_seen);
}

TEST_F(DiskSerialsOnMachine, StorageSerialOffsetMustLieInTheReply) {
  auto drive = std::make_shared<platform::scripted_device>();
  bytes descriptor(40, 0);
  const DWORD offset = 400;
  std::memcpy(descriptor.data() + 24, &offset, 4);
  drive->answer(k_storage_query_property, descriptor);
  platform::register_device(L"PhysicalDrive0", drive);
  std::string serial;
  EXPECT_EQ(DiskSerialFromStorageQuery(0, serial), 13u);
  EXPECT_TRUE(serial.empty());
}

TEST_F(DiskSerialsOnMachine, Variant1HashesTheMajoritySerial) {
  script_disks("SERIAL-A", "SERIAL-B");
  std::uint8_t digests[32];
  MidexComponents components;
  ASSERT_EQ(ComputeMidex(1, nullptr, digests, &components), 0u);
  EXPECT_EQ(components.at("DiskMajoritySN"), bytes({'S', 'E', 'R', 'I', 'A', 'L', '-', 'A'}));
  EXPECT_EQ(bytes(digests, digests + 16), md5(bytes({'S', 'E', 'R', 'I', 'A', 'L', '-', 'A'})));
}

void other_hypervisor(std::uint32_t leaf, std::uint32_t regs[4]) {
  std::memset(regs, 0, 16);
  if (leaf == 1) regs[2] = 0x80000000u;
  if (leaf == 0x40000000) {
    regs[0] = 0x40000010;
    std::memcpy(&regs[1], "KVMK", 4);
    std::memcpy(&regs[2], "VMKV", 4);
    std::memcpy(&regs[3], "M\0\0\0", 4);
  }
}

void hyper_v(std::uint32_t leaf, std::uint32_t regs[4]) {
  std::memset(regs, 0, 16);
  if (leaf == 1) regs[2] = 0x80000000u;
  if (leaf == 0x40000000) {
    regs[0] = 0x40000007;
    std::memcpy(&regs[1], "Micr", 4);
    std::memcpy(&regs[2], "osof", 4);
    std::memcpy(&regs[3], "t Hv", 4);
  }
}

void bare_metal(std::uint32_t, std::uint32_t regs[4]) { std::memset(regs, 0, 16); }

TEST(DiskSerials, HypervisorTest) {
  EXPECT_TRUE(DisksMayBeQueried(bare_metal));
  EXPECT_TRUE(DisksMayBeQueried(hyper_v));
  EXPECT_FALSE(DisksMayBeQueried(other_hypervisor));
}

TEST_F(DiskSerialsOnMachine, Variant2OnAnotherHypervisorUsesTheVolumeGuid) {
  script_disks("SERIAL-A", "SERIAL-B");
  SetMidexCpuid(other_hypervisor);
  MidexComponents components;
  ASSERT_EQ(ComputeMidex(2, nullptr, nullptr, &components), 0u);
  EXPECT_TRUE(drive_->calls().empty());
  EXPECT_FALSE(components.count("DiskMajoritySN"));
  ASSERT_TRUE(components.count("SystemVolumeGUID"));
  std::uint8_t guid[16];
  ASSERT_EQ(GetSystemVolumeGuid(guid), 0u);
  EXPECT_EQ(components.at("SystemVolumeGUID"), bytes(guid, guid + 16));
  wchar_t volume[MAX_PATH] = {};
  ASSERT_TRUE(GetVolumeNameForVolumeMountPointW(L"C:\\", volume, MAX_PATH));
  // The GUID's first field is the text's first eight hexadecimal digits.
  const std::uint32_t data1 = std::stoul(std::wstring(volume + 11, 8), nullptr, 16);
  std::uint32_t stored = 0;
  std::memcpy(&stored, guid, 4);
  EXPECT_EQ(stored, data1);
}

TEST_F(DiskSerialsOnMachine, RepeatedCallsGiveIdenticalBytesEvenWhenTheDisksChange) {
  script_disks("SERIAL-A", "SERIAL-B");
  std::uint8_t first[16], second[16];
  ASSERT_EQ(ComputeMidex(1, first, nullptr, nullptr), 0u);
  script_disks("OTHER", "OTHER");
  ASSERT_EQ(ComputeMidex(1, second, nullptr, nullptr), 0u);
  EXPECT_EQ(0, std::memcmp(first, second, 16));
}

}  // namespace
}  // namespace plx::utils
