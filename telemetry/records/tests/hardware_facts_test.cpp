// The hardware facts event from the machine's profile: SMBIOS model, firmware and processors, memory and
// screen; the operating system's counts where the table has none; no table at all.
#include "telemetry/records/hardware/hardware_facts.h"

#include <ctime>

#include <gtest/gtest.h>

#include "base/root/root_state.h"
#include "plx/framework/gpb/tolbin/device_info.pb.h"
#include "telemetry/records/tests/support/records_fixture.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;
using HardwareInfo = com::dorad::analytics::proto::blob::deviceinfo::HardwareInfo;

Json::Value processor(std::uint64_t id, const char* version, int cores, int threads, int speed) {
  Json::Value cpu;
  cpu["manufacturer"] = "GenuineIntel";
  cpu["id"] = Json::UInt64(id);
  cpu["version"] = version;
  cpu["cores"] = cores;
  cpu["enabled_cores"] = cores;
  cpu["threads"] = threads;
  cpu["max_speed"] = speed;
  return cpu;
}

class HardwareFacts : public records_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.smbios_manufacturer = L"Maker Inc";
    p.smbios_product = L"Book 15";
    p.document["memory"]["physical"]["total"] = Json::UInt64(16ull << 30);
    p.document["display"]["width"] = 2560;
    p.document["display"]["height"] = 1440;
    p.document["processors"] = 6;
    if (smbios.isNull()) return p;
    p.document["smbios"] = smbios;
    return p;
  }
  static HardwareInfo facts(const ITolbinEvent& event) {
    HardwareInfo info;
    EXPECT_TRUE(info.ParseFromArray(event.GetBlob().data(), static_cast<int>(event.GetBlob().size())));
    return info;
  }
  static int warnings(const std::string& text) {
    int n = 0;
    for (const auto& call : plx::log::testing::calls_snapshot()) {
      if (call.level == plx::log::level::warning && call.text == text) ++n;
    }
    return n;
  }
  Json::Value smbios;
};

class HardwareFactsOfAFullTable : public HardwareFacts {
 protected:
  void SetUp() override {
    smbios["bios_date"] = "03/15/2021";
    smbios["baseboard"]["manufacturer"] = "Board Makers";
    smbios["processors"].append(processor(0xBFEBFBFF000906EAull, "Core i9", 4, 8, 5200));
    smbios["processors"].append(processor(0x0000000100000001ull, "Other", 300, 600, 100));
    HardwareFacts::SetUp();
  }
};

TEST_F(HardwareFactsOfAFullTable, EveryFactComesFromTheProfile) {
  const auto event = MakeHardwareFactsEvent();
  EXPECT_EQ(event->GetType(), (EventType{28, 1}));
  EXPECT_EQ(event->GetBlobType(), 1);
  const HardwareInfo info = facts(*event);
  EXPECT_EQ(info.device_model(), "Book 15");
  EXPECT_EQ(info.brand(), "Maker Inc");
  std::tm date{};
  date.tm_year = 121;
  date.tm_mon = 2;
  date.tm_mday = 15;
  date.tm_isdst = -1;
  EXPECT_EQ(info.bios_install_date(), static_cast<std::int64_t>(std::mktime(&date)));
  EXPECT_EQ(info.manufacturer(), "Board Makers");
  EXPECT_EQ(info.cpu(), "Intel 906ea");
  EXPECT_EQ(info.cpu_name(), "Core i9");
  EXPECT_EQ(info.cpu_frequency(), 5200);
  EXPECT_EQ(info.cpu_physical_count(), 304);
  EXPECT_EQ(info.cpu_virtual_count(), 608);
  EXPECT_EQ(info.ram(), 16384);
  EXPECT_EQ(info.screen_width(), 2560);
  EXPECT_EQ(info.screen_height(), 1440);

  // Unchanged hardware, unchanged bytes.
  EXPECT_EQ(MakeHardwareFactsEvent()->GetBlob(), event->GetBlob());
}

class HardwareFactsWithoutProcessorCounts : public HardwareFacts {
 protected:
  void SetUp() override {
    smbios["processors"].append(processor(0x1234, "Zero", 0, 0, 1000));
    HardwareFacts::SetUp();
  }
};

TEST_F(HardwareFactsWithoutProcessorCounts, TheSystemsCountsStandIn) {
  const HardwareInfo info = facts(*MakeHardwareFactsEvent());
  EXPECT_EQ(info.cpu(), "Intel 1234");
  EXPECT_GT(info.cpu_physical_count(), 0);
  EXPECT_EQ(info.cpu_physical_count(), static_cast<std::int32_t>(plx::root::CoreCount));
  EXPECT_EQ(info.cpu_virtual_count(), static_cast<std::int32_t>(plx::root::LogicalProcessorCount));
}

TEST_F(HardwareFacts, ATableWithoutProcessorsLeavesTheProcessorUnset) {
  const HardwareInfo info = facts(*MakeHardwareFactsEvent());
  EXPECT_EQ(warnings("There is no CPU info in SMBIOS table"), 1);
  EXPECT_EQ(info.device_model(), "Book 15");
  EXPECT_TRUE(info.has_manufacturer());  // set, empty: the profile has no baseboard
  EXPECT_EQ(info.manufacturer(), "");
  EXPECT_FALSE(info.has_cpu());
  EXPECT_FALSE(info.has_cpu_name());
  EXPECT_FALSE(info.has_cpu_frequency());
  EXPECT_GT(info.cpu_physical_count(), 0);
}

class HardwareFactsWithoutTable : public HardwareFacts {
 protected:
  void SetUp() override {
    smbios = false;
    HardwareFacts::SetUp();
  }
};

TEST_F(HardwareFactsWithoutTable, OnlyCountsMemoryAndScreenAreReported) {
  const HardwareInfo info = facts(*MakeHardwareFactsEvent());
  EXPECT_EQ(warnings("Cannot read SMBIOS info"), 1);
  HardwareInfo expected;
  expected.set_cpu_physical_count(static_cast<std::int32_t>(plx::root::CoreCount));
  expected.set_cpu_virtual_count(static_cast<std::int32_t>(plx::root::LogicalProcessorCount));
  expected.set_ram(16384);
  expected.set_screen_width(2560);
  expected.set_screen_height(1440);
  EXPECT_EQ(info.SerializeAsString(), expected.SerializeAsString());
  EXPECT_GT(info.cpu_physical_count(), 0);
}

}  // namespace
