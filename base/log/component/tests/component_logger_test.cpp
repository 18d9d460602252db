#include "base/log/component/component_logger.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <string>

#include "framework/settings/src/property/settings_module.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::settings::PropertyPath;

std::int64_t file_size(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

class ComponentLogger : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    CreateDirectoryW(L"C:\\Data", nullptr);
    CreateDirectoryW(L"C:\\Defs", nullptr);
    CreateDirectoryW(L"C:\\Logs", nullptr);
    plx::settings::Config config;
    config.dataFolder = L"C:\\Data";
    config.definitionsFolder = L"C:\\Defs";
    config.mode = plx::settings::Local | plx::settings::Server | plx::settings::DoradIntegration;
    config.rpcMarshalingIntoService = false;
    settings = std::make_unique<plx::settings::SettingsModule>(config);
  }
  void TearDown() override {
    logger.reset();
    applied.reset();
    settings.reset();
    machine_test::TearDown();
  }
  void make_logger() {
    logger = std::make_unique<plx::module_logger::logger>(plx::log::Component("telemetry"), settings.get());
    // Registered after the logger's own callbacks, so it runs once the logger has applied the change.
    applied = settings->RegisterPropertyChanged(PropertyPath(L"pxcfg://settings/Common"), [this](const std::wstring&) {
      {
        const std::lock_guard<std::mutex> guard(lock);
        ++changes;
      }
      changed.notify_all();
    });
  }
  void set_and_wait(const wchar_t* path, std::int32_t value) {
    int before = 0;
    {
      const std::lock_guard<std::mutex> guard(lock);
      before = changes;
    }
    ASSERT_EQ(settings->SetPropertyInt32(PropertyPath(path), value), 0);
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return changes > before; });
  }

  std::unique_ptr<plx::settings::SettingsModule> settings;
  std::unique_ptr<plx::module_logger::logger> logger;
  plx::settings::PropertyChangedConnection applied;
  std::mutex lock;
  std::condition_variable changed;
  int changes = 0;
};

TEST_F(ComponentLogger, WithoutAFileOfItsOwnItUsesTheDefaultLogger) {
  make_logger();
  EXPECT_EQ(logger->get_logger(), plx::log::GetLogModule());
  logger->set_log_file(L"C:\\Logs\\telemetry.log");
  const auto own = logger->get_logger();
  EXPECT_NE(own, plx::log::GetLogModule());
  logger->set_log_file(L"C:\\Logs\\second.log");
  EXPECT_EQ(logger->get_logger(), own);  // one own logger, moved to the second file
  EXPECT_EQ(own->GetLogFileName(), L"C:\\Logs\\second.log");
  logger->set_log_file(L"");
  EXPECT_EQ(logger->get_logger(), plx::log::GetLogModule());
}

// The level and the size limit of the own file follow the settings while the component runs.
TEST_F(ComponentLogger, TheOwnFileFollowsLevelAndSizeChanges) {
  make_logger();
  const std::wstring file = L"C:\\Logs\\telemetry.log";
  logger->set_log_file(file);
  const auto own = logger->get_logger();
  EXPECT_EQ(own->GetFileLevel(), plx::log::level::info);
  logger->debug() << "not written";
  logger->info() << "written";
  const std::int64_t one_entry = file_size(file);
  EXPECT_GT(one_entry, 0);

  set_and_wait(L"pxcfg://settings/Common/DebugLogging", 1);
  EXPECT_EQ(own->GetFileLevel(), plx::log::level::debug);
  logger->debug() << "now written";
  EXPECT_GT(file_size(file), one_entry);

  const std::string line(200, 'x');
  for (int i = 0; i < 20; ++i) logger->info() << line;
  EXPECT_GT(file_size(file), 4096);
  set_and_wait(L"pxcfg://settings/Common/LogMaxSize", 1);
  for (int i = 0; i < 20; ++i) logger->info() << line;
  EXPECT_LE(file_size(file), 1024 + 512);  // rotated at 1024 bytes

  set_and_wait(L"pxcfg://settings/Common/DebugLogging", 0);
  EXPECT_EQ(own->GetFileLevel(), plx::log::level::info);
}

}  // namespace
