// The URL offer's installer after the installation, against the local HTTPS server (strict: one GET each)
// and the partner installer stand-in (the offer tool stand-in, signed, or an unsigned copy): started with
// its arguments and its temporary file gone afterwards; not started unsigned; the failure boxes by exit
// code and product id; a failed download's box, a cancelled one's silence; a plain-HTTP address refused;
// and the file held against a second process that would replace it while it is checked and run.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gui/gui_globals.h"
#include "engine/gui/offers/setup_gui_offers.h"
#include "engine/gui/tests/support/offers_fixture.h"
#include "platform/files/files.h"
#include "platform/machine/time/time.h"
#include "tests/support/file_holder.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network/update_server.h"
#include "tests/support/network_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::gui_testing {
namespace {

namespace tn = plx::testing::net;
using plx::mervik::RunUrlOfferInstaller;
using plx::mervik::SetupGuiInstallProducts;

constexpr char kRoots[] = "roots/test-ca.pem";
constexpr char kPath[] = "/offer/partner_setup.exe";
constexpr wchar_t kArguments[] = L"/silent /lang:\"en us\"";

// The temporary installer's possible paths: this hour's and the next one's, should the hour turn meanwhile.
std::vector<std::wstring> InstallerPaths() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  const std::uint64_t hours = (ticks - 116444736000000000ull) / 36000000000ull;
  std::vector<std::wstring> paths;
  for (const std::uint64_t h : {hours, hours + 1}) {
    paths.push_back(std::wstring(k_setup_folder) + L"\\pxTempInstaller_" + std::to_wstring(h) + L".exe");
  }
  return paths;
}

class UrlOffer : public offers_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = offers_test::profile();
    p.document["network"]["trusted_roots"].append(kRoots);
    return p;
  }
  void SetUp() override {
    offers_test::SetUp();
    if (HasFatalFailure()) return;
    tn::install_test_authority(machine().root(), kRoots);
    plx::antivirus::events::OfferSessionId() = "session";
    remote().offered = true;
    remote().offer_result = 1;
    remote().url = plx::platform::from_utf8(server.url(kPath));
    remote().installer_arguments = kArguments;
  }
  void TearDown() override {
    plx::testing::expect_server_satisfied(server);
    offers_test::TearDown();
  }
  void serve(bool sign = true, int status = 200) {
    tn::answer a;
    a.status = status;
    a.body = status == 200 ? plx::testing::standin_text(sign) : "missing";
    tn::expectation e;
    e.path = kPath;
    server.expect(e, a);
  }
  // The installer's codes for this hour's and the next one's name.
  void script(const std::string& codes) {
    for (const std::wstring& path : InstallerPaths()) plx::testing::script_standin(path, codes);
  }
  // The installer's runs under either name.
  std::vector<plx::testing::standin_run> runs() {
    std::vector<plx::testing::standin_run> all;
    for (const std::wstring& path : InstallerPaths()) {
      for (auto& run : plx::testing::standin_runs(path)) all.push_back(run);
    }
    return all;
  }
  bool installer_left() {
    for (const std::wstring& path : InstallerPaths()) {
      if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    }
    return false;
  }

  tn::update_server server{tn::test_certificates().good};
};

TEST_F(UrlOffer, AfterTheInstallationItIsDownloadedCheckedAndStartedWithItsArguments) {
  serve();
  script("* 0\n");
  EXPECT_TRUE(SetupGuiInstallProducts(150)) << "no product was accepted: the URL offer is tried";
  const std::vector<plx::testing::standin_run> started = runs();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].arguments, "/silent /lang:\"en us\"");
  EXPECT_EQ(plx::platform::from_utf8(started[0].command_line),
            L"\"" + remote().installer_path + L"\" " + kArguments);
  EXPECT_TRUE(remote().install_tried);
  EXPECT_EQ(remote().install_return, 0);
  EXPECT_FALSE(installer_left()) << "the temporary installer is gone";
  const std::vector<std::wstring> steps = walked();
  EXPECT_TRUE(boxes(steps).empty());
  for (const std::wstring& step : steps) EXPECT_NE(step, L"page 6") << "no accepted product: no page switch";
}

TEST_F(UrlOffer, AnUnsignedInstallerIsNotStartedAndFailed) {
  serve(false);
  bool failed = false;
  EXPECT_FALSE(RunUrlOfferInstaller(&failed));
  EXPECT_TRUE(failed);
  EXPECT_TRUE(runs().empty());
  EXPECT_FALSE(remote().install_tried);
  EXPECT_TRUE(boxes(walked()).empty());
  EXPECT_FALSE(installer_left());
}

TEST_F(UrlOffer, AFailingInstallerGivesTheFailureTextOfItsProduct) {
  const struct {
    std::int32_t product_id;
    const wchar_t* text;
  } rows[] = {{-1, L"Installation of the product has failed."},
              {0, L"Installation of Dorad Free Antivirus has failed."},
              {3, L"Installation of Dorad Driver Updater has failed."},
              {4, L"Installation of the product has failed."}};
  script("* 3\n");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.product_id);
    serve();
    remote().product_id = row.product_id;
    bool failed = false;
    EXPECT_FALSE(RunUrlOfferInstaller(&failed));
    EXPECT_TRUE(failed);
    EXPECT_EQ(remote().install_return, 3);
    EXPECT_EQ(boxes(walked()), std::vector<std::wstring>{L"box Product Installation|" + std::wstring(row.text) + L"|16"});
    EXPECT_FALSE(installer_left());
  }
  EXPECT_EQ(runs().size(), std::size(rows));
}

TEST_F(UrlOffer, AFailedDownloadGivesItsBoxAndLeavesFailedClear) {
  serve(true, 404);
  bool failed = true;
  EXPECT_FALSE(RunUrlOfferInstaller(&failed));
  EXPECT_FALSE(failed);
  EXPECT_EQ(boxes(walked()),
            std::vector<std::wstring>{L"box Product Installation|Downloading the installation package has failed. "
                                      L"Please make sure you are connected to the Internet.|16"});
  EXPECT_FALSE(installer_left()) << "the partial file is gone too";
}

// A download the user cancels: the store's download answers 1223 after writing part of the file.
class CancelledDownload final : public LocalStorage {
 public:
  explicit CancelledDownload(const LocalStorage& from) : LocalStorage(from) {}
  unsigned long DownloadFile(const wchar_t*, const wchar_t* target) override {
    HANDLE file = CreateFileW(target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ERROR_WRITE_FAULT;
    DWORD written = 0;
    WriteFile(file, "MZ", 2, &written, nullptr);
    CloseHandle(file);
    ++downloads;
    return ERROR_CANCELLED;
  }
  int downloads = 0;
};

TEST_F(UrlOffer, ACancelledDownloadShowsNothingAndLeavesNoFile) {
  CancelledDownload cancelling(storage);
  plx::mervik::PublishSetupData(&cancelling);
  bool failed = true;
  EXPECT_FALSE(RunUrlOfferInstaller(&failed));
  plx::mervik::PublishSetupData(&storage);
  EXPECT_EQ(cancelling.downloads, 1);
  EXPECT_FALSE(failed);
  EXPECT_TRUE(boxes(walked()).empty());
  EXPECT_FALSE(installer_left());
}

TEST_F(UrlOffer, APlainHttpAddressIsRefused) {
  remote().url = L"http://127.0.0.1:" + std::to_wstring(server.port()) + L"/offer/partner_setup.exe";
  bool failed = true;
  EXPECT_FALSE(RunUrlOfferInstaller(&failed));
  EXPECT_FALSE(failed);
  EXPECT_TRUE(runs().empty());
  EXPECT_TRUE(boxes(walked()).empty());
  std::size_t refusals = 0;
  for (const auto& call : plx::log::testing::calls_snapshot()) {
    const bool refused = call.wide.rfind(L"The offered installer's address 'http://", 0) == 0 ||
                         call.text.rfind("The offered installer's address 'http://", 0) == 0;
    refusals += refused ? 1 : 0;
  }
  EXPECT_EQ(refusals, 1u) << "the refusal is logged";
}

TEST_F(UrlOffer, WhileItIsCheckedAndRunNoOtherProcessCanReplaceIt) {
  serve();
  HANDLE hold = CreateEventW(nullptr, TRUE, FALSE, L"url_installer_hold");
  ASSERT_NE(hold, nullptr);
  script("hold url_installer_hold\n* 0\n");
  std::atomic<bool> installed{false};
  std::thread engine_thread([&] { installed = RunUrlOfferInstaller(nullptr); });
  EXPECT_TRUE(eventually([&] { return runs().size() == 1; }));
  const std::string path = plx::platform::to_utf8(remote().installer_path);
  for (const DWORD access : {DWORD(GENERIC_WRITE), DWORD(DELETE)}) {
    plx::testing::file_holder writer(machine().root(), path, access, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                                                         FILE_SHARE_DELETE);
    EXPECT_EQ(writer.status(), "error 32") << "access " << access << ": a sharing violation";
  }
  SetEvent(hold);
  engine_thread.join();
  CloseHandle(hold);
  EXPECT_TRUE(installed);
  EXPECT_FALSE(installer_left());
}

}  // namespace
}  // namespace plx::gui_testing
