// The update mode, the move of the data folder, the stored settings and the offers heartbeat, over a machine
// with the product registered and local settings.
#include "engine/process/settings/local_storage_operations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/ini/ini_values.h"
#include "base/log/tests/recording_logger.h"
#include "engine/process/tests/logged_lines.h"
#include "engine/state/mervik_state.h"
#include "framework/mi/implementations.h"
#include "offers/local_storage.h"
#include "packages/setup_state/tests/state_fixture.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "script/tests/local_settings.h"
#include "settings/error_texts/error_texts.h"
#include "settings/product_paths/product_paths.h"
#include "settings/store_paths/settings_ini_name.h"
#include "system/registry/registry_functions.h"
#include "telemetry/events/tests/event_doubles.h"
#include "telemetry/installer/events/installer_events.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using testing::Logged;

constexpr const wchar_t* kStandard = L"C:\\ProgramData\\Dorad Software\\Dorad";
constexpr const char* kStandardHost = "ProgramData/Dorad Software/Dorad";

class LocalStorageOperations : public testing::state_test {
 protected:
  void SetUp() override {
    state_test::SetUp();
    log::testing::calls().clear();
    log::testing::process_logger()->threshold = log::level::debug;
    for (const char* folder : {"Data", "Defs", "Old"}) std::filesystem::create_directories(machine().host_c(folder));
    repository::testing::UseLocalSettings(config_, L"C:\\Data", L"C:\\Defs");
    storage_.data_folder = L"C:\\Data";
  }

  void WriteC(const std::string& path, const std::string& text) const {
    std::filesystem::create_directories(machine().host_c(path).parent_path());
    write_host(machine().host_c(path), text);
  }
  static std::string IniName() { return platform::to_utf8(GetSettingsIniName()); }
  static std::wstring RecordedDataFolder() {
    std::wstring folder;
    registry::get_string(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str(), L"DataFolder", folder);
    return folder;
  }
  static std::size_t LoggedAny() { return log::testing::calls_snapshot().size(); }

  settings::Config config_;
  LocalStorage storage_;
};

TEST_F(LocalStorageOperations, ProgramUpdateBecomesAutoUnlessAskOrManual) {
  struct Case {
    const char* settings;
    const wchar_t* after;
  };
  const Case cases[] = {
      {"[Common]\r\nProgramUpdate=Manual\r\n", L"Manual"}, {"[Common]\r\nProgramUpdate=Ask\r\n", L"Ask"},
      {"[Common]\r\nProgramUpdate=manual\r\n", L"Auto"},   {"[Common]\r\nProgramUpdate=\r\n", L"Auto"},
      {"[Common]\r\nProgramUpdate=Auto\r\n", L"Auto"},     {"[Other]\r\nx=1\r\n", L"-"},  // a failed read
  };
  const std::wstring file = L"C:\\Data\\" + GetSettingsIniName();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    WriteC("Data/" + IniName(), c.settings);
    ChangeProgramUpdateMode(&storage_);
    EXPECT_EQ(ini::read_string(file, L"Common", L"ProgramUpdate", L"-"), c.after);
  }
  EXPECT_EQ(Logged("Change update mode", log::level::info), std::size(cases));
}

TEST_F(LocalStorageOperations, ProgramUpdateWithoutStorageOrSettingsFileOnlyWarns) {
  ChangeProgramUpdateMode(nullptr);
  EXPECT_EQ(Logged("Local storage is not available", log::level::warning), 1u);

  storage_.data_folder = L"C:\\Old";  // no settings file there
  ChangeProgramUpdateMode(&storage_);
  EXPECT_EQ(Logged("Cannot read property, code " + platform::to_utf8(FormatErrorCode(0)), log::level::warning), 1u);
  EXPECT_FALSE(std::filesystem::exists(machine().host_c("Data/" + IniName())));
}

TEST_F(LocalStorageOperations, StandardDataFolderIsUnderTheCommonApplicationData) {
  EXPECT_EQ(detail::StandardDataFolder(), kStandard);
}

TEST_F(LocalStorageOperations, DataFolderMovesWithTheLanguageOfEitherFile) {
  struct Case {
    const char* name;
    const char* old_settings;
    const char* new_settings;  // nullptr: no settings file in the new folder
    const wchar_t* language;
    const char* line;
  };
  const Case cases[] = {
      {"carried over", "[Languages]\r\nEngine=1031\r\n", "[Common]\r\nx=1\r\n", L"1031",
       "Language has been set to '1031'"},
      {"kept", "[Languages]\r\nEngine=1031\r\n", "[Languages]\r\nEngine=1049\r\n", L"1049",
       "Language value ('1049') has already been present in the new file."},
      {"no new file: the copy brings the old one", "[Languages]\r\nEngine=1031\r\n", nullptr, L"1031", nullptr},
  };
  storage_.data_folder = L"C:\\Old";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(machine().host_c(kStandardHost));
    log::testing::calls().clear();
    ASSERT_TRUE(registry::set_string_w(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str(), L"DataFolder",
                                       L"C:\\Old", REG_SZ));
    WriteC("Old/" + IniName(), c.old_settings);
    WriteC("Old/Sub/state.dat", "kept");
    if (c.new_settings) WriteC(std::string(kStandardHost) + "/" + IniName(), c.new_settings);

    MoveDataFolder(storage_);
    EXPECT_EQ(Logged("Current data folder: C:\\Old", log::level::info), 1u);
    EXPECT_EQ(Logged("Moving to data folder: " + platform::to_utf8(kStandard), log::level::info), 1u);
    if (c.line) {
      EXPECT_EQ(Logged(c.line, log::level::info), 1u);
    }
    EXPECT_EQ(read_host(machine().host_c(std::string(kStandardHost) + "/Sub/state.dat")), "kept");
    EXPECT_EQ(ini::read_string(std::wstring(kStandard) + L"\\" + GetSettingsIniName(), L"Languages", L"Engine", L""),
              c.language);
    EXPECT_TRUE(std::filesystem::exists(machine().host_c("Old/Sub/state.dat")));  // a copy, not a move
    EXPECT_EQ(RecordedDataFolder(), kStandard);
  }
}

TEST_F(LocalStorageOperations, DataFolderEqualButForCaseStays) {
  storage_.data_folder = L"c:\\programdata\\DORAD SOFTWARE\\dorad";
  ASSERT_TRUE(registry::set_string_w(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str(), L"DataFolder",
                                     storage_.data_folder, REG_SZ));
  MoveDataFolder(storage_);
  EXPECT_EQ(RecordedDataFolder(), storage_.data_folder);
  EXPECT_EQ(LoggedAny(), 0u);
}

TEST_F(LocalStorageOperations, FailedCopyKeepsTheRecordedDataFolder) {
  storage_.data_folder = L"C:\\Old";
  ASSERT_TRUE(
      registry::set_string_w(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str(), L"DataFolder", L"C:\\Old", REG_SZ));
  WriteC("Old/" + IniName(), "[Common]\r\nx=1\r\n");
  WriteC(kStandardHost, "a file where the folder should be");

  MoveDataFolder(storage_);
  EXPECT_EQ(RecordedDataFolder(), L"C:\\Old");
  std::size_t errors = 0;
  for (const auto& call : log::testing::calls_snapshot()) errors += call.level == log::level::error;
  EXPECT_EQ(errors, 1u);
}

// The run's archive, else the default one; one that is no zip archive imports nothing and ends no import with
// a warning (stored_settings_test.cpp imports real archives).
TEST_F(LocalStorageOperations, StoredSettingsComeFromTheRunsArchiveOrTheDefaultOne) {
  // Neither the run's archive nor the default one exists: nothing at all is logged.
  storage_.stored_settings = L"C:\\Old\\settings.cab";
  ApplyStoredSettings(storage_);
  storage_.stored_settings.clear();
  ApplyStoredSettings(storage_);
  EXPECT_EQ(LoggedAny(), 0u);

  WriteC("Old/settings.cab", "archive");
  storage_.stored_settings = L"C:\\Old\\settings.cab";
  ApplyStoredSettings(storage_);
  EXPECT_EQ(Logged("Applying stored settings from 'C:\\Old\\settings.cab'", log::level::info), 1u);

  const std::string legacy = platform::to_utf8(branding::GetThisLegacyVavovoravName());
  WriteC("Program Files/Common Files/AV/" + legacy + "/userdata.cab", "archive");
  storage_.stored_settings.clear();
  ApplyStoredSettings(storage_);
  EXPECT_EQ(Logged("Applying stored settings from 'C:\\Program Files\\Common Files\\AV\\" + legacy +
                       "\\userdata.cab'",
                   log::level::info),
            1u);
  std::size_t warnings = 0;
  for (const auto& call : log::testing::calls_snapshot()) {
    warnings += testing::LineText(call).starts_with("unpackSettingsArchive failed");
  }
  EXPECT_EQ(warnings, 0u);
}

TEST_F(LocalStorageOperations, HeartbeatIsSentWeeklyAndItsTimeKeptWhole) {
  constexpr std::int64_t kLast = 1700000000;
  constexpr std::int64_t kAfter2038 = 4102444800;  // 2100-01-01
  struct Case {
    const char* name;
    const char* stats;  // nullptr: no Stats.ini
    std::int64_t now;
    bool sent;
  };
  const Case cases[] = {
      {"no Stats.ini", nullptr, kLast, true},
      {"no key", "[Common]\r\nOther=1\r\n", kLast, true},
      {"0", "[Common]\r\nOfferLastHeartBeat=0\r\n", kLast, true},
      {"exactly a week later", "[Common]\r\nOfferLastHeartBeat=1700000000\r\n", kLast + 604800, true},
      {"one second short of a week", "[Common]\r\nOfferLastHeartBeat=1700000000\r\n", kLast + 604799, false},
      {"after 2038, short of a week", "[Common]\r\nOfferLastHeartBeat=4102444800\r\n", kAfter2038 + 604799, false},
      {"after 2038, a week later", "[Common]\r\nOfferLastHeartBeat=4102444800\r\n", kAfter2038 + 604800, true},
  };
  const std::wstring stats = std::wstring(testing::kSetupFolder) + L"\\Stats.ini";
  MervikState state;
  state.InitPathSymbols(testing::kProgramFolder, testing::kSetupFolder, L"");
  for (const bool with_manager : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (with_manager ? "" : ", no event manager"));
      event_manager::testing::RecordedManager manager;
      storage_.SetEventManager(with_manager ? std::make_shared<EventManager>(manager.manager) : nullptr);
      std::filesystem::remove(setup_host() / "Stats.ini");
      if (c.stats) write_host(setup_host() / "Stats.ini", c.stats);
      const std::int64_t before = ini::read_int64(stats, L"Common", L"OfferLastHeartBeat");

      SetLastError(ERROR_INVALID_FUNCTION);
      SendOffersHeartbeat(storage_, state, c.now);
      EXPECT_EQ(ini::read_int64(stats, L"Common", L"OfferLastHeartBeat"), c.sent ? c.now : before);
      if (c.sent) {
        EXPECT_EQ(GetLastError(), 0u);
      }
      const auto delivered = manager.Events();
      ASSERT_EQ(delivered.size(), with_manager && c.sent ? 1u : 0u);
      if (!delivered.empty()) {
        EXPECT_EQ(delivered[0]->GetType(), (event_manager::EventType{1, 13, 5}));
        // The offers message with the machine id (50 digits) and no browser values on this machine.
        antivirus::events::Offers offers;
        ASSERT_TRUE(offers.ParseFromArray(delivered[0]->GetData().data(), static_cast<int>(delivered[0]->GetData().size())));
        EXPECT_EQ(delivered[0]->GetDataType(), 21);
        EXPECT_EQ(offers.registry_data_size(), 0);
        EXPECT_EQ(offers.machine_id().size(), 50u);
      }
    }
  }
}

}  // namespace
}  // namespace plx::mervik
