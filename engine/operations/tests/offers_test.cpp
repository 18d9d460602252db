#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/ini/ini_values.h"
#include "engine/operations/tests/operations_fixture.h"
#include "engine/process/settings/setting_reads.h"
#include "offers/product_manager.h"
#include "packages/tests/test_files.h"
#include "platform/windows.h"
#include "tools/sign/file_signer.h"

namespace plx::mervik::testing {
namespace {

using offering::GoogleChrome;
using offering::GoogleToolbar;
using offering::Kelvane;

constexpr const wchar_t* kEngineFolder = L"C:\\Engine";

std::vector<std::uint8_t> Program(bool signed_file) {
  std::vector<std::uint8_t> bytes = {'M', 'Z', 0x90, 0, 3, 0, 0, 0, 4, 0, 0, 0};
  if (signed_file) {
    sign::sign_request request;
    request.kinds = {5};
    sign::sign_bytes(bytes, request);
  }
  return bytes;
}

class Offers : public OperationsTest {
 protected:
  platform::machine_profile profile() const override {
    return plx::testing::windows_version(windows_major_, windows_minor_, windows_build_);
  }
  void SetUp() override {
    OperationsTest::SetUp();
    ASSERT_TRUE(files::create_directories(kEngineFolder));
    // The engine module's path, as the process image.
    ::setenv("DORAD_IMAGE_PATH", "C:\\Engine\\Mervik.dll", 1);
  }
  void TearDown() override {
    ::unsetenv("DORAD_IMAGE_PATH");
    OperationsTest::TearDown();
  }
  void UseWindows(DWORD major, DWORD minor, DWORD build) {
    windows_major_ = major;
    windows_minor_ = minor;
    windows_build_ = build;
    TearDown();
    SetUp();
  }
  offering::ProductManager* Manager() { return storage().offer_manager.get(); }
  std::int32_t OfferState(std::int32_t id) { return Manager()->GetProduct(id)->state; }
  // "Offers.ini" of the setup folder with a remote offer of product 2.
  static void WriteOffersIni(const std::wstring& folder) {
    ASSERT_TRUE(ini::write_string(folder + L"\\Offers.ini", L"RemoteOffer", L"ProductId", L"2"));
  }

 private:
  DWORD windows_major_ = 10, windows_minor_ = 0, windows_build_ = 19045;
};

TEST_F(Offers, ASilentSelfExtractingStartPreparesOffersOnlyWhenForced) {
  Start(3, 2);
  const auto before = std::make_shared<offering::ProductManager>();
  storage().offer_manager = before;
  storage().offer_options[L"GoogleToolbar"].default_state = 0;
  process().LoadOffers(nullptr);
  EXPECT_EQ(storage().offer_manager, before);

  Start(3, 2, L"/forceoffers");
  process().LoadOffers(nullptr);
  ASSERT_NE(storage().offer_manager, before);
  EXPECT_EQ(OfferState(GoogleToolbar::kId), 1) << "forced offers ignore the configured state";
}

TEST_F(Offers, ProductsGetTheirTextsAndTheRemoteOfferItsValue) {
  Start(1, 1);
  process().LoadOffers(nullptr);
  ASSERT_TRUE(Manager());
  struct Expected {
    std::int32_t id, progress, failure;
  };
  for (const Expected& e : std::vector<Expected>{{1, 11000, 11001}, {3, 11002, 11003}, {4, 11016, 11017}}) {
    const auto product = Manager()->GetProduct(e.id);
    ASSERT_TRUE(product) << e.id;
    EXPECT_EQ(product->installing_text_id, e.progress);
    EXPECT_EQ(product->failed_text_id, e.failure);
    EXPECT_EQ(product->extra_attribute, 67);
  }
  EXPECT_EQ(Manager()->products().size(), 3u);
  EXPECT_EQ(Manager()->remote_offer()->extra_attribute, 76);
}

TEST_F(Offers, ChromesInitialStateByWindowsVersionAndLanguage) {
  struct Case {
    DWORD major, minor, build;
    std::uint16_t language;
    std::int32_t chrome;
  };
  const std::vector<Case> cases = {
      {6, 3, 9600, 1033, 2}, {6, 3, 9600, 1031, 1}, {6, 3, 9600, 1036, 1}, {6, 1, 7601, 1029, 2},
      {10, 0, 10240, 1033, 1}, {10, 0, 22631, 1029, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.major << "." << c.minor << " language " << c.language);
    UseWindows(c.major, c.minor, c.build);
    Start(1, 1);
    storage().language = c.language;
    process().LoadOffers(nullptr);
    EXPECT_EQ(OfferState(GoogleChrome::kId), c.chrome);
    EXPECT_EQ(OfferState(GoogleToolbar::kId), 1);
    EXPECT_EQ(OfferState(Kelvane::kId), 1);
  }
}

TEST_F(Offers, AConfiguredDefaultStateOfZeroOrMoreReplacesTheInitialState) {
  storage().offer_options[L"GoogleChrome"].default_state = -1;
  storage().offer_options[L"GoogleToolbar"].default_state = 0;
  storage().offer_options[L"Kelvane"].default_state = 2;
  Start(1, 1);
  process().LoadOffers(nullptr);
  EXPECT_EQ(OfferState(GoogleChrome::kId), 1);
  EXPECT_EQ(OfferState(GoogleToolbar::kId), 0);
  EXPECT_EQ(OfferState(Kelvane::kId), 2);
}

TEST_F(Offers, WhichStartsRegisterProductsAndReadOffersIni) {
  struct Case {
    const char* name;
    int start_mode, operation;
    bool products, ini_read;
  };
  const std::vector<Case> cases = {
      {"uninstall in a plain start", 1, 6, false, true},
      {"control panel", 4, 1, false, false},
      {"self-extracting installation", 2, 2, true, false},
      {"plain update", 1, 10, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Start(c.start_mode, c.operation);
    storage().SetSetupFolder(state().IsSfxStart() ? kSfx : kSetup);
    WriteOffersIni(storage().GetSetupFolder());
    process().LoadOffers(nullptr);
    ASSERT_TRUE(Manager());
    EXPECT_EQ(Manager()->products().empty(), !c.products);
    EXPECT_EQ(Manager()->remote_offer()->product_id, c.ini_read ? 2 : -1);
  }
}

TEST_F(Offers, TheToolIsTheFirstSignedCandidate) {
  const std::wstring first = std::wstring(kSetup) + L"\\~plxOfferTool.exe";
  const std::wstring beside = std::wstring(kEngineFolder) + L"\\plxOfferTool.exe";
  const std::wstring last = std::wstring(kSetup) + L"\\plxOfferTool.exe";
  const auto tool_path = [this] {
    Start(1, 1);
    storage().SetSetupFolder(kSetup);
    process().LoadOffers(nullptr);
    return Manager()->tool_path;
  };
  // Nothing anywhere: the setup folder's tool, which the offers will not find.
  EXPECT_EQ(tool_path(), last);

  test::WriteFileBytes(beside, Program(true));
  EXPECT_EQ(tool_path(), beside) << "next to the engine module";

  test::WriteFileBytes(first, Program(false));
  EXPECT_EQ(tool_path(), beside) << "an unsigned candidate is skipped";

  test::WriteFileBytes(first, Program(true));
  EXPECT_EQ(tool_path(), first);

  ASSERT_TRUE(DeleteFileW(first.c_str()));
  ASSERT_TRUE(files::create_directories(first));
  test::WriteFileBytes(beside, Program(false));
  test::WriteFileBytes(last, Program(false));
  EXPECT_EQ(tool_path(), L"") << "no signed tool, and an unsigned one where the last candidate lies";

  test::WriteFileBytes(last, Program(true));
  EXPECT_EQ(tool_path(), last);
}

TEST_F(Offers, ExportKccConfigCopiesTheNamedBusinessFiles) {
  ASSERT_TRUE(files::create_directories(L"C:\\Kcc"));
  test::WriteFileBytes(L"C:\\Kcc\\a.cfg", {'c', 'f', 'g'});
  test::WriteFileBytes(L"C:\\Kcc\\a.key", {'k', 'e', 'y'});
  const std::wstring temp = state().mSymbols.ExpandPath(L"%TEMPPATH%");
  ASSERT_TRUE(files::create_directories(temp));

  Start(1, 2);
  process().ExportKccConfig();
  EXPECT_FALSE(files::file_exists(temp + L"\\kcc.cfg"));
  EXPECT_FALSE(files::file_exists(temp + L"\\kcpub.key"));

  Start(1, 2, L"/bconfig:C:\\Kcc\\a.cfg /bpubkey:C:\\Kcc\\a.key");
  process().ExportKccConfig();
  EXPECT_EQ(test::FileBytes(temp + L"\\kcc.cfg"), (std::vector<std::uint8_t>{'c', 'f', 'g'}));
  EXPECT_EQ(test::FileBytes(temp + L"\\kcpub.key"), (std::vector<std::uint8_t>{'k', 'e', 'y'}));
}

TEST_F(Offers, ShowOptionsSetAtMostOneProperty) {
  struct Case {
    const char* name;
    int start_mode;
    std::int32_t edition;
    std::int32_t chrome_state;
    bool chrome_try_offer;
    bool chrome_installed;
    bool show_chrome, show_welcome;
  };
  const std::vector<Case> cases = {
      {"try offer accepted, edition 1", 2, 1, 2, true, false, true, false},
      {"installed through the offer, edition 14", 1, 14, 1, false, true, true, false},
      {"try offer declined, edition 1", 2, 1, 0, true, false, false, true},
      {"edition 14 without Chrome", 2, 14, 2, false, false, false, false},
      {"silent start, edition 1", 3, 1, 2, false, false, false, false},
      {"with a GUI, edition 1", 2, 1, 2, false, false, false, true},
      {"with a GUI, edition 33", 4, 33, 2, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ini().edition = c.edition;
    Start(c.start_mode, 2);
    auto manager = std::make_shared<offering::ProductManager>();
    manager->CreateProduct(GoogleChrome::kId);
    const auto chrome = manager->GetProduct(GoogleChrome::kId);
    chrome->state = c.chrome_state;
    chrome->try_offer = c.chrome_try_offer;
    chrome->check_ran = chrome->install_tried = c.chrome_installed;
    chrome->install_return = c.chrome_installed ? 0 : -1;
    storage().offer_manager = manager;

    process().ApplyShowOptions();

    EXPECT_EQ(ReadBoolSetting(L"pxcfg://settings/Common/ShowChrome").value_or(false), c.show_chrome);
    EXPECT_EQ(ReadBoolSetting(L"pxcfg://settings/Common/ShowWelcomePage").value_or(false), c.show_welcome);
  }
}

}  // namespace
}  // namespace plx::mervik::testing
