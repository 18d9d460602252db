// The conditions about the machine and the build, evaluated on machines of chosen profiles.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/root/tests/fake_cpu.h"
#include "platform/services/devices/devices.h"
#include "platform/windows.h"
#include "script/conditions/conditions_factory.h"
#include "script/conditions/system/hardware_conditions.h"
#include "script/tests/condition_xml.h"
#include "script/tests/script_log.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::repository {
namespace {

using testing::Logged;

struct Case {
  const char* xml;
  bool result;
};

// A context with the base factory on the test's machine.
class OnMachine : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    testing::StartRecording();
    context = std::make_unique<ActionContext>();
    context->mConditionsFactory = std::make_shared<ConditionsFactory>();
  }
  void TearDown() override {
    context.reset();
    machine_test::TearDown();
  }
  bool Evaluate(const std::string& xml) { return testing::LoadOne(xml, *context)->Evaluate(*context); }
  void ExpectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(Evaluate(c.xml), c.result) << c.xml;
  }
  std::unique_ptr<ActionContext> context;
};

// One machine profile and what each condition says on it.
struct ProfileCase {
  const char* label;
  platform::machine_profile profile;
  std::vector<Case> cases;
};

platform::machine_profile Version(DWORD major, DWORD minor, DWORD build, WORD sp_major = 0, WORD sp_minor = 0) {
  platform::machine_profile p = plx::testing::windows_version(major, minor, build);
  p.service_pack_major = sp_major;
  p.service_pack_minor = sp_minor;
  if (sp_major) p.csd_version = L"Service Pack " + std::to_wstring(sp_major);
  return p;
}

platform::machine_profile Architecture(const wchar_t* native, const wchar_t* process) {
  platform::machine_profile p;
  p.architecture = native;
  p.process_architecture = process;
  return p;
}

platform::machine_profile Language(LANGID ui, WORD product_type = 1) {
  platform::machine_profile p;
  p.ui_language = ui;
  p.product_type = product_type;
  return p;
}

platform::machine_profile FileSystem(const char* name) {
  platform::machine_profile p;
  p.document["file_systems"]["C"] = name;
  return p;
}

void PrintTo(const ProfileCase& c, std::ostream* out) { *out << c.label; }

// Each profile is its own test, and so its own process: the native platform is read once per process.
class SystemConditions : public OnMachine, public ::testing::WithParamInterface<ProfileCase> {
 protected:
  platform::machine_profile profile() const override { return GetParam().profile; }
};

TEST_P(SystemConditions, AnswerAsTheMachineIs) { ExpectAll(GetParam().cases); }

const char* const kV10 = "<is-os-version><major>10</major></is-os-version>";
const char* const kV61Sp1 = "<is-os-version><major>6</major><minor>1</minor><sp-major>1</sp-major></is-os-version>";
const char* const kMin62 = "<is-os-version-min><major>6</major><minor>2</minor></is-os-version-min>";
const char* const kMax62 = "<is-os-version-max><major>6</major><minor>2</minor></is-os-version-max>";
const char* const kBuildSp =
    "<is-os-version><major>10</major><sp-major>7</sp-major><build>19045</build></is-os-version>";

INSTANTIATE_TEST_SUITE_P(
    Profiles, SystemConditions,
    ::testing::Values(
        ProfileCase{"Windows10",
                    Version(10, 0, 19045),
                    {{kV10, true}, {kV61Sp1, false}, {kMin62, true}, {kMax62, false}, {kBuildSp, true},
                     {"<is-os-version><major>10</major><minor>0</minor><build>19044</build></is-os-version>", false},
                     // Without minor the build bounds nothing inside major 10.
                     {"<is-os-version><major>10</major><build>19044</build></is-os-version>", true},
                     {"<is-os-version-max><major>10</major><build>19045</build></is-os-version-max>", true},
                     {"<is-os-version-min><major>10</major><build>19046</build></is-os-version-min>", false}}},
        ProfileCase{"Windows7Sp1",
                    Version(6, 1, 7601, 1, 3),
                    {{kV10, false}, {kV61Sp1, true}, {kMin62, false}, {kMax62, true},
                     {"<is-os-version><major>6</major><minor>1</minor><sp-major>2</sp-major></is-os-version>", false},
                     {"<is-os-version><major>6</major><minor>1</minor><sp-major>1</sp-major><sp-minor>2</sp-minor>"
                      "</is-os-version>",
                      false}}},
        ProfileCase{"Windows7",
                    Version(6, 1, 7600),
                    {{kV61Sp1, false}, {"<is-os-version><major>6</major><minor>1</minor></is-os-version>", true}}},
        ProfileCase{"Windows8", Version(6, 2, 9200, 3, 1), {{kMin62, true}, {kMax62, true}, {kV10, false}}},
        ProfileCase{"Windows81", Version(6, 3, 9600), {{kMin62, true}, {kMax62, false}}},
        ProfileCase{"ArmWindows",
                    Architecture(L"arm64", L"x86"),
                    {{"<is-os-platform name='arm64'/>", true}, {"<is-os-platform name='ARM64'/>", true},
                     {"<is-os-platform name='x64'/>", false}, {"<is-os-platform name='x86'/>", false}}},
        ProfileCase{"X64Windows",
                    Architecture(L"x64", L"x86"),
                    {{"<is-os-platform name='X64'/>", true}, {"<is-os-platform name='arm64'/>", false},
                     {"<is-os-platform name=''/>", false}}},
        ProfileCase{"X86Windows", Architecture(L"x86", L"x86"), {{"<is-os-platform name='x86'/>", true}}},
        ProfileCase{"AmericanWorkstation",
                    Language(0x0409),
                    {{"<is-os-language primary='9'/>", true}, {"<is-os-language primary='0x9' sublang='1'/>", true},
                     {"<is-os-language primary='9' sublang='2'/>", false}, {"<is-os-language id='1033'/>", true},
                     {"<is-os-language id='0'/>", false}, {"<is-os-language primary='7'/>", false},
                     {"<is-not-os-language primary='7'/>", true}, {"<is-os-flag name='Workstation'/>", true},
                     {"<is-os-flag name='server'/>", false}, {"<is-not-os-flag name='server'/>", true},
                     {"<is-os-flag name='laptop'/>", false}}},
        ProfileCase{"BritishServer",
                    Language(0x0809, 3),
                    {{"<is-os-language primary='9'/>", true}, {"<is-os-language primary='9' sublang='1'/>", false},
                     {"<is-os-language primary='9' sublang='2'/>", true}, {"<is-os-flag name='SERVER'/>", true},
                     {"<is-os-flag name='workstation'/>", false}}},
        ProfileCase{"NtfsSystemVolume",
                    {},
                    {{"<is-os-filesystem name='ntfs'/>", true}, {"<is-os-filesystem name='FAT32'/>", false}}},
        ProfileCase{"FatSystemVolume",
                    FileSystem("FAT32"),
                    {{"<is-os-filesystem name='fat32'/>", true}, {"<is-os-filesystem name='NTFS'/>", false}}}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.label); });

TEST_F(OnMachine, ProductLanguageTestsTheContextsLanguage) {
  context->mLanguage = 1031;
  ExpectAll({{"<is-dorad-language primary='7'/>", true},
             {"<is-dorad-language id='1031'/>", true},
             {"<is-dorad-language primary='9'/>", false},
             {"<is-not-dorad-language primary='9'/>", true}});
  EXPECT_EQ(Logged(L"ConditionIsProductLanguage: (7,-) == 1031", log::level::debug), 1);
  EXPECT_EQ(Logged(L"ConditionIsOsLanguage: (7,-) == 1031"), 0);
}

TEST_F(OnMachine, ALanguageWithoutIdOrPrimaryDoesNotLoad) {
  EXPECT_THROW(testing::LoadOne("<is-os-language sublang='1'/>", *context), exceptions::error);
  EXPECT_THROW(testing::LoadOne("<is-os-flag/>", *context), exceptions::error);
  EXPECT_THROW(testing::LoadOne("<is-compilation/>", *context), exceptions::error);
}

TEST_F(OnMachine, SavingWritesWhatWasGivenAndLoadsBackTheSame) {
  const struct {
    const char* xml;
    const char* saved;
  } cases[] = {
      {"<is-os-version><build>0x10</build><major>6</major></is-os-version>",
       "<is-os-version><major>6</major><build>16</build></is-os-version>"},
      {"<is-os-version-max><sp-minor>2</sp-minor><sp-major>1</sp-major></is-os-version-max>",
       "<is-os-version-max><sp-major>1</sp-major><sp-minor>2</sp-minor></is-os-version-max>"},
      {"<is-os-language id='1033' primary='9'/>", "<is-os-language id=\"1033\"/>"},
      {"<is-not-os-language primary='9' sublang='0'/>", "<is-not-os-language primary=\"9\"/>"},
      {"<is-dorad-language primary='abc'/>", "<is-dorad-language primary=\"0\"/>"},
      {"<has-processor-features edx='0x10'/>", "<has-processor-features edx=\"16\"/>"},
      {"<has-not-processor-features/>", "<has-not-processor-features/>"},
      {"<is-system-ssd-disk x='1'/>", "<is-system-ssd-disk/>"},
      {"<is-not-compilation type='Debug'/>", "<is-not-compilation type=\"Debug\"/>"},
      {"<is-brand name=''/>", "<is-brand name=\"\"/>"},
  };
  for (const auto& c : cases) testing::ExpectSavedAs(c.xml, c.saved, *context);
}

TEST_F(OnMachine, ProcessorFeaturesNeedEveryRequestedBitOfLeafOne) {
  root::testing::fake_cpu cpu("GenuineIntel", root::testing::fake_cpu::signature(6, 0x8C));
  cpu.leaf(1, 0, {0x806C1, 0, 0x00000201, 0x04000010});
  const Case cases[] = {
      {"<has-processor-features/>", true},
      {"<has-processor-features ecx='0x201'/>", true},
      {"<has-processor-features ecx='0x200' edx='0x04000000'/>", true},
      {"<has-processor-features ecx='0x202'/>", false},
      {"<has-processor-features edx='0x20'/>", false},
      {"<has-not-processor-features edx='0x20'/>", true},
  };
  for (const Case& c : cases) {
    std::shared_ptr<ICondition> condition = testing::LoadOne(c.xml, *context);
    auto* features = dynamic_cast<ConditionHasProcessorFeatures*>(condition.get());
    if (!features) {
      // The negation holds the positive kind it inverts.
      auto* negation = dynamic_cast<ConditionHasNotProcessorFeatures*>(condition.get());
      ASSERT_NE(negation, nullptr) << c.xml;
      features = dynamic_cast<ConditionHasProcessorFeatures*>(negation->inner.get());
    }
    ASSERT_NE(features, nullptr) << c.xml;
    features->processor = &cpu;
    EXPECT_EQ(condition->Evaluate(*context), c.result) << c.xml;
  }
  EXPECT_EQ(Logged(L"ConditionHasProcessorFeatures: ecx(202,201), edx(0,4000010)", log::level::debug), 1);

  cpu.cpuid_present = false;
  ConditionHasProcessorFeatures none;
  none.processor = &cpu;
  EXPECT_FALSE(none.Evaluate(*context));
  EXPECT_EQ(Logged(L"ConditionHasProcessorFeatures: exception", log::level::error), 1);
}

TEST_F(OnMachine, CompilationKnowsOneFlavourAndOneProcessor) {
  EXPECT_NE(Evaluate("<is-compilation type='DEBUG'/>"), Evaluate("<is-compilation type='release'/>"));
  const int processors = Evaluate("<is-compilation type='x86'/>") + Evaluate("<is-compilation type='X64'/>") +
                         Evaluate("<is-compilation type='arm64'/>");
  EXPECT_EQ(processors, 1);
  EXPECT_FALSE(Evaluate("<is-compilation type='ia64'/>"));
  EXPECT_TRUE(Evaluate("<is-not-compilation type='ia64'/>"));
  EXPECT_EQ(Logged(L"ConditionIsCompilation: unknown type 'ia64'!", log::level::error), 2);
}

TEST_F(OnMachine, BrandComparesTheRunningProductsBrandId) {
  ExpectAll({{"<is-brand name='dorad'/>", true},
             {"<is-brand name='Dorad'/>", true},
             {"<is-brand name='xal'/>", false},
             {"<is-not-brand name='xal'/>", true}});
  EXPECT_EQ(Logged(L"ConditionIsBrand: 'xal' != dorad", log::level::debug), 2);
}

// IDENTIFY DEVICE data with the given major version (word 80) and rotation rate (word 217).
std::vector<BYTE> Identify(std::uint16_t major, std::uint16_t rotation) {
  std::vector<BYTE> data(512, 0);
  std::memcpy(data.data() + 160, &major, 2);
  std::memcpy(data.data() + 434, &rotation, 2);
  return data;
}

std::vector<BYTE> AtaReply(const std::vector<BYTE>& identify) {
  std::vector<BYTE> reply(sizeof(ATA_PASS_THROUGH_EX), 0);
  reply.insert(reply.end(), identify.begin(), identify.end());
  return reply;
}

class SsdOnMachine : public OnMachine {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.document["system_disk_number"] = 2;
    return p;
  }
  void TearDown() override {
    platform::unregister_device(L"PhysicalDrive2");
    OnMachine::TearDown();
  }
};

TEST_F(SsdOnMachine, TheSystemDisksIdentifyDataDecides) {
  const struct {
    std::uint16_t major, rotation;
    bool ssd;
  } cases[] = {
      {0x00F0, 1, true},      // ATA-7 and earlier
      {0x0100, 1, true},      // ATA-8 alone
      {0x0080, 0, false},     // rotating
      {0x0080, 7200, false},  // rotating at a given rate
      {0x0070, 1, false},     // nothing after ATA-6
      {0xFFFF, 1, false},     // no answer
      {0x0000, 1, false},
  };
  for (const auto& c : cases) {
    auto drive = std::make_shared<platform::scripted_device>();
    drive->answer(IOCTL_ATA_PASS_THROUGH, AtaReply(Identify(c.major, c.rotation)));
    platform::register_device(L"PhysicalDrive2", drive);
    EXPECT_EQ(Evaluate("<is-system-ssd-disk/>"), c.ssd) << std::hex << c.major << " " << c.rotation;
    const auto calls = drive->calls();
    ASSERT_EQ(calls.size(), 1u);
    ATA_PASS_THROUGH_EX header{};
    ASSERT_GE(calls[0].input.size(), sizeof header + 512);
    std::memcpy(&header, calls[0].input.data(), sizeof header);
    EXPECT_EQ(header.AtaFlags, ATA_FLAGS_DATA_IN);
    EXPECT_EQ(header.DataTransferLength, 512u);
    EXPECT_EQ(header.CurrentTaskFile[6], 0xEC);
    EXPECT_EQ(header.CurrentTaskFile[5], 0xA0);
  }
}

TEST_F(SsdOnMachine, NoDriveOrAFailingCallIsNoSolidStateDisk) {
  EXPECT_FALSE(Evaluate("<is-system-ssd-disk/>"));
  auto drive = std::make_shared<platform::scripted_device>();
  drive->answer(IOCTL_ATA_PASS_THROUGH, AtaReply(Identify(0x0100, 1)), ERROR_INVALID_FUNCTION);
  platform::register_device(L"PhysicalDrive2", drive);
  EXPECT_FALSE(Evaluate("<is-system-ssd-disk/>"));
  EXPECT_EQ(Logged(L"ConditionSystemDiskSsd: IsSSD==FALSE", log::level::debug), 2);
}

// Windows XP before Service Pack 2 has only the IDE pass-through.
class SsdOnOldWindows : public OnMachine {
 protected:
  platform::machine_profile profile() const override { return Version(5, 1, 2600, 1, 0); }
  void TearDown() override {
    platform::unregister_device(L"PhysicalDrive0");
    OnMachine::TearDown();
  }
};

TEST_F(SsdOnOldWindows, AskThroughTheIdePassThrough) {
  auto drive = std::make_shared<platform::scripted_device>();
  std::vector<BYTE> reply(12, 0);
  const std::vector<BYTE> identify = Identify(0x0080, 1);
  reply.insert(reply.end(), identify.begin(), identify.end());
  drive->answer(IOCTL_IDE_PASS_THROUGH, reply);
  platform::register_device(L"PhysicalDrive0", drive);
  EXPECT_TRUE(Evaluate("<is-system-ssd-disk/>"));
  const auto calls = drive->calls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].input.size(), 524u);
  EXPECT_EQ(calls[0].input[6], 0xEC);
  EXPECT_EQ(calls[0].input[8], 0x00);
  EXPECT_EQ(calls[0].input[9], 0x02);  // 512 data bytes
}

}  // namespace
}  // namespace plx::repository
