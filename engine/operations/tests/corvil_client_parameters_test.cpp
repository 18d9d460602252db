// The request message of the remote configuration: the part version the install type chooses, unpacked
// (bit 31 marking a long major number), and the installation's names, age and machine facts.
#include <cstring>
#include <ctime>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "engine/gui/setup_gui_notify.h"
#include "engine/operations/tests/corvil_fixture.h"
#include "engine/process/dispatch/corvil_downloader.h"
#include "packages/setup_state/identity/installation_identity.h"
#include "platform/base/wide.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using testing::CorvilTest;

// The GUI-notify interface answering the installation time (empty: the read fails).
class Notify final : public ISetupGuiNotify {
 public:
  std::wstring install_time;
  int SgnGetString(void*, const wchar_t* path, wchar_t* buffer, std::uint32_t length) override {
    EXPECT_STREQ(path, L"pxcfg://settings/Common/InstallTime");
    EXPECT_EQ(length, 100u);
    if (install_time.empty()) return 2;
    std::wcsncpy(buffer, install_time.c_str(), length);
    return 0;
  }
  void SgnGetLogger(plx::log::ILogger**) override {}
  void SgnRefreshObjectMap(ObjectMap&, const std::wstring&, const std::wstring&, bool, bool) override {}
  void SgnStoreOptions(LocalStorage*) override {}
  void SgnGuiShown() override {}
  bool SgnIsIpmNotOverHttp(LocalStorage*, std::uint32_t) override { return false; }
  int SgnSetValue(void*, const wchar_t*, const wchar_t*) override { return 0; }
  bool SgnIsConsentNeeded() override { return false; }
  bool SgnHasSettingsPassword() override { return false; }
  bool SgnCheckSettingsPassword(void*, const wchar_t*) override { return false; }
  bool SgnIsGroupSelected(const std::wstring&, const std::wstring&, bool) override { return false; }
  bool SgnErUiRequest(const char*, const Json::Value&, Json::Value&, Json::Value&) override { return false; }
  bool SgnIsScreenReaderActive(std::int32_t*) override { return false; }
  std::int32_t SgnGetEdition(void*) override { return 0; }
  int SgnCollectZ4Stats(LocalStorage*) override { return 0; }
  bool SgnOpenProductUi(std::int32_t, const std::wstring&, const std::wstring&) override { return false; }
};

class ClientParameters : public CorvilTest<> {
 protected:
  com::dorad::ipm::ClientParameters Fill() {
    const auto downloader = CorvilDownloader::Create(state(), &store_, nullptr);
    com::dorad::ipm::ClientParameters message;
    EXPECT_EQ(CorvilDownloader::ClientParametersCallback(downloader.get(), message), 0u);
    return message;
  }
  Notify notify_;
};

TEST_F(ClientParameters, TheVersionFieldsUnpackTheChosenPartVersion) {
  struct Case {
    std::int32_t install_type;
    std::uint32_t latest, installed;
    std::int64_t major, minor, build;
  };
  constexpr std::int64_t kNone = 4294967295;
  for (const Case c : {Case{1, 0xFFFFFFFF, 0x12030004, kNone, kNone, kNone},
                       Case{1, 0x8013'0000, 0xFFFFFFFF, 19, 0, 0},
                       Case{2, 0xFFFFFFFF, 0x1203'002A, 18, 3, 42},
                       Case{1, 0xC005'0107, 0xFFFFFFFF, 0x4005, 0, 0x107}}) {
    SCOPED_TRACE(std::to_string(c.latest) + " " + std::to_string(c.installed));
    store_.install_type = c.install_type;
    store_.latest_program_version = c.latest;
    store_.installed_version = c.installed;
    const auto message = Fill();
    EXPECT_EQ(message.productversionprimary(), c.major);
    EXPECT_EQ(message.productversionsecondary(), c.minor);
    EXPECT_EQ(message.productbuildnumber(), c.build);
  }
}

TEST_F(ClientParameters, AnUnknownInstallationSendsOnlyWhatAlwaysGoes) {
  const auto message = Fill();
  EXPECT_EQ(message.product(), static_cast<std::int64_t>(static_cast<std::uint32_t>(ProductTypeToProductCode(0xFFFFFFFF))));
  EXPECT_EQ(message.activeproducts_size(), 0);
  ASSERT_EQ(message.buildname_size(), 1);
  EXPECT_EQ(message.buildname(0), "");
  EXPECT_TRUE(message.has_updaterepoid());
  EXPECT_FALSE(message.has_hardwareguid());
  EXPECT_EQ(message.installationage(), 0);
  ASSERT_EQ(message.osversion_size(), 2);
  const platform::machine_profile profile;
  EXPECT_EQ(message.osversion(0), static_cast<std::int32_t>(profile.major_version));
  EXPECT_EQ(message.osversion(1), static_cast<std::int32_t>(profile.minor_version));
  EXPECT_TRUE(std::regex_match(message.midex(), std::regex("[0-9A-F]{64}"))) << message.midex();
  EXPECT_TRUE(message.has_ramsize());
  EXPECT_TRUE(std::regex_match(message.ramsize(), std::regex("[0-9]+")));
}

TEST_F(ClientParameters, TheStoreNamesTheInstallation) {
  store_.edition = 12;
  store_.sub_edition = L"pr\u00e9";
  store_.cookie = L"ck-1";
  store_.repository_id = L"repo-9";
  store_.installation_guid = L"{0F0E}";
  store_.notify = &notify_;
  const auto now = static_cast<std::uint64_t>(std::time(nullptr));
  notify_.install_time = std::to_wstring(now - 3 * 86400 - 5);
  auto message = Fill();
  EXPECT_EQ(message.product(), ProductTypeToProductCode(12));
  ASSERT_EQ(message.activeproducts_size(), 1);
  EXPECT_EQ(message.activeproducts(0), "pr\xC3\xA9");
  EXPECT_EQ(message.buildname(0), "ck-1");
  EXPECT_EQ(message.updaterepoid(), "repo-9");
  EXPECT_EQ(message.hardwareguid(), "{0F0E}");
  EXPECT_EQ(message.installationage(), 3);

  for (const std::wstring& time : {std::to_wstring(now + 86400), std::wstring(L"0"), std::wstring(L"x"),
                                   std::wstring()}) {
    notify_.install_time = time;
    EXPECT_EQ(Fill().installationage(), 0) << platform::to_utf8(time);
  }
}

}  // namespace
}  // namespace plx::mervik
