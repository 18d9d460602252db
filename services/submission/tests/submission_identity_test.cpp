// The submission identity on a machine without an installed product: what is left at its default and the
// lines that say so, and the app type of each VersionType of config.def.
#include <gtest/gtest.h>

#include <string>

#include "base/files/operations/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "platform/windows.h"
#include "script/tests/local_settings.h"
#include "services/submission/submission_identity.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::services::submission {
namespace {

std::size_t Logged(int level, const std::string& text) {
  std::size_t n = 0;
  for (const auto& c : log::testing::calls_snapshot()) {
    const std::string line = c.text.empty() ? platform::to_utf8(c.wide) : c.text;
    n += c.site.rfind("sb|", 0) == 0 && c.level == level && line.find(text) != std::string::npos;
  }
  return n;
}

class Identity : public plx::testing::machine_test {
 protected:
  void use_config(const std::string& config_def) {
    CreateDirectoryW(L"C:\\Data", nullptr);
    CreateDirectoryW(L"C:\\Defs", nullptr);
    files::set_file_content(L"C:\\Defs\\config.def", config_def.data(), config_def.size(),
                            files::content_create_always);
    static settings::Config config;
    repository::testing::UseLocalSettings(config, L"C:\\Data", L"C:\\Defs");
    log::testing::calls().clear();
  }
};

TEST_F(Identity, WithoutAnInstalledProductTheInstallationPartsStayEmpty) {
  use_config("");
  const SubmissionIdentity identity = BuildSubmissionIdentity("");
  EXPECT_EQ(identity.installationId, "");
  EXPECT_EQ(identity.edition, 0u);
  EXPECT_EQ(Logged(log::level::warning, "Couldn't get installation info."), 1u);
  EXPECT_EQ(identity.accountUid, "");
  EXPECT_EQ(BuildSubmissionIdentity("given").installationId, "given") << "a given id is taken as it is";
}

TEST_F(Identity, TheAccountComesFromTheSettings) {
  use_config("");
  ASSERT_EQ(settings::AcquireSettingsModule()->SetPropertyString(
                settings::PropertyPath(L"pxcfg://settings/Common/AccountUID"), L"acc-\u00E9"),
            0);
  EXPECT_EQ(BuildSubmissionIdentity("").accountUid, "acc-\xC3\xA9");
}

struct version_row {
  const char* config;
  std::uint32_t app_type;
  const char* line;
};

class VersionType : public Identity, public ::testing::WithParamInterface<version_row> {};

TEST_P(VersionType, GivesTheAppTypeAndSaysWhatWasFound) {
  use_config(GetParam().config);
  EXPECT_EQ(BuildSubmissionIdentity("").appType, GetParam().app_type);
  EXPECT_EQ(Logged(log::level::info, GetParam().line), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, VersionType,
    ::testing::Values(version_row{"[Common]\r\nVersionType=Beta\r\n", 1, "Setting appType to 1 ('Beta' was found in config.def)"},
                      version_row{"[Common]\r\nVersionType=beta\r\n", 0, "Setting appType to 0 ('beta' was found in config.def)"},
                      version_row{"[Common]\r\nVersionType=Internal\r\n", 2,
                                  "Setting appType to 2 ('Internal' was found in config.def)"},
                      version_row{"[Common]\r\nVersionType=Internals\r\n", 0,
                                  "Setting appType to 0 ('Internals' was found in config.def)"}),
    [](const ::testing::TestParamInfo<version_row>& info) { return "Row" + std::to_string(info.index); });

}  // namespace
}  // namespace plx::services::submission
