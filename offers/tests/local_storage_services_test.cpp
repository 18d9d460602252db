// The setup data store's services: the download of a file from a server on 127.0.0.1 into the setup folder
// with its progress on the hub's secondary channel, the signature check, the edition and Windows tests and the
// text copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/environment/os_version.h"
#include "base/files/directories/directories.h"
#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"
#include "packages/tests/test_files.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/network_fixture.h"
#include "tools/sign/file_signer.h"

namespace {

namespace tn = plx::testing::net;

constexpr const wchar_t* kTarget = L"C:\\Setup\\offer.exe";

std::vector<std::uint8_t> ReadBytes(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[8192];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  CloseHandle(file);
  return bytes;
}

class Download : public plx::testing::network_test {
 protected:
  void SetUp() override {
    network_test::SetUp();
    ASSERT_TRUE(plx::files::create_directories(L"C:\\Setup"));
    store_.progress = &hub_;
  }
  std::wstring Url(const std::string& path) { return plx::platform::from_utf8(server().url(path)); }
  std::vector<std::uint8_t> Target() { return ReadBytes(kTarget); }

  plx::mervik::ProgressCallback hub_;
  LocalStorage store_;
};

TEST_F(Download, TheFileArrivesWholeWithItsProgressOnTheSecondaryChannel) {
  std::string body(200000, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  tn::expectation e;
  e.path = "/offer.exe";
  tn::answer a;
  a.body = body;
  server().expect(e, a);
  hub_.SetReportedChannel(0);
  EXPECT_EQ(store_.DownloadFile(Url("/offer.exe").c_str(), kTarget), 0u);
  EXPECT_EQ(Target(), std::vector<std::uint8_t>(body.begin(), body.end()));
  EXPECT_EQ(hub_.GetRange1(), body.size());
  EXPECT_EQ(hub_.GetPosition1(), body.size());
  EXPECT_EQ(hub_.GetDescription(), L"Downloading file: offer.exe");
  EXPECT_EQ(hub_.GetReportedChannel(), 0) << "back on the primary channel";
}

TEST_F(Download, ATargetHeldWithoutSharingGets32AndNothingIsAsked) {
  plx::mervik::test::WriteFileBytes(kTarget, {'o', 'l', 'd'});
  const HANDLE held = CreateFileW(kTarget, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(store_.DownloadFile(Url("/offer.exe").c_str(), kTarget), 32u);
  CloseHandle(held);
  EXPECT_EQ(Target(), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_TRUE(server().requests().empty());
}

TEST_F(Download, AMissingFileGivesTheLayersCode) {
  tn::expectation e;
  e.path = "/gone.exe";
  tn::answer a;
  a.status = 404;
  server().expect(e, a);
  EXPECT_EQ(store_.DownloadFile(Url("/gone.exe").c_str(), kTarget), 11222u);
  EXPECT_EQ(hub_.GetReportedChannel(), 0);
}

class Services : public plx::testing::machine_test {};

TEST_F(Services, TheSignatureCheckCoversTheWholeFile) {
  std::vector<std::uint8_t> bytes(4096, 0x41);
  plx::sign::sign_request request;
  request.kinds = {5};
  plx::sign::sign_bytes(bytes, request);
  ASSERT_TRUE(plx::files::create_directories(L"C:\\Setup"));
  plx::mervik::test::WriteFileBytes(kTarget, bytes);
  const LocalStorage store;
  EXPECT_EQ(store.VerifyFileSignature(kTarget), 0);
  bytes[100] ^= 1;
  plx::mervik::test::WriteFileBytes(kTarget, bytes);
  EXPECT_NE(store.VerifyFileSignature(kTarget), 0);
  EXPECT_NE(store.VerifyFileSignature(L"C:\\Setup\\missing.exe"), 0);
}

TEST(LocalStorageTests, TheWelcomePageEditions) {
  LocalStorage store;
  const std::vector<std::int32_t> listed = {1, 2, 3, 12, 15, 16, 19, 21, 27, 33};
  const std::vector<std::int32_t> others = {-1, 0, 4, 11, 13, 17, 18, 20, 34};
  for (const std::int32_t edition : listed) {
    store.edition = edition;
    EXPECT_TRUE(store.IsWelcomePageEdition()) << edition;
  }
  for (const std::int32_t edition : others) {
    store.edition = edition;
    EXPECT_FALSE(store.IsWelcomePageEdition()) << edition;
  }
}

TEST(LocalStorageTests, WindowsEightOrLaterByTheMachinesVersion) {
  struct Row {
    DWORD major, minor, build;
    bool later;
  };
  for (const Row& row : {Row{6, 1, 7601, false}, Row{6, 2, 9200, true}, Row{10, 0, 19045, true}}) {
    plx::testing::temp_machine machine(plx::testing::windows_version(row.major, row.minor, row.build));
    plx::environment::detail::forget_version_record();
    EXPECT_EQ(LocalStorage().IsWindows8OrLater(), row.later) << row.major << "." << row.minor;
  }
  plx::environment::detail::forget_version_record();
}

TEST(LocalStorageTests, CopyTextNeedsBothArgumentsAndTouchesNoField) {
  LocalStorage store;
  store.SetSetupFolder(L"C:\\S");
  std::wstring target = L"kept";
  store.CopyText(&target, nullptr);
  EXPECT_EQ(target, L"kept");
  store.CopyText(nullptr, L"x");
  store.CopyText(&target, L"new");
  EXPECT_EQ(target, L"new");
  EXPECT_EQ(store.GetSetupFolder(), L"C:\\S");
  store.SetSetupFolder(nullptr);
  EXPECT_EQ(store.GetSetupFolder(), L"");
}

}  // namespace
