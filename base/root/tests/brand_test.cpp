// The brand decision and branded object names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/root/brand.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"

namespace plx::root {
namespace {

TEST(BrandedName, ReplacesOrPrependsThePrefix) {
  struct row {
    const wchar_t *prefix, *text;
    std::size_t capacity;
    const wchar_t* expected;
  } rows[] = {
      {L"xal", L"plxSP", 64, L"xalSP"},
      {L"xal", L"USNTracker", 64, L"xalUSNTracker"},
      {L"plx", L"USNTracker", 64, L"USNTracker"},
      {L"PLX", L"USNTracker", 64, L"USNTracker"},
      {L"plx", L"plxSP", 64, L"plxSP"},
      {L"xal", L"PlxSP", 64, L"XalSP"},
      {L"xal", L"PLxSP", 64, L"XalSP"},
      {L"xal", L"PLXSP", 64, L"XALSP"},
      {L"yld", L"pLXmutex", 64, L"yldmutex"},
      {L"xal", L"\\\\.\\plxSP", 64, L"\\\\.\\xalSP"},
      {L"tvl", L"\\\\?\\USN", 64, L"\\\\?\\tvlUSN"},
      {L"xal", L"\\\\.\\plxSP", 4, L""},
      {L"xal", L"\\\\.\\plxSP", 5, L"\\\\.\\"},
      {L"xal", L"plxSP", 4, L"xal"},
      {L"xal", L"plxSP", 1, L""},
      {L"xal", L"", 64, L"xal"},
  };
  for (const auto& r : rows) {
    wchar_t buffer[64];
    EXPECT_EQ(MakeBrandedName(r.prefix, buffer, r.capacity, r.text), buffer);
    EXPECT_EQ(std::wstring(buffer), r.expected) << platform::to_utf8(r.prefix) << " " << platform::to_utf8(r.text);
  }
  wchar_t buffer[4];
  EXPECT_EQ(MakeBrandedName(L"xal", nullptr, 4, L"plxSP"), nullptr);
  EXPECT_EQ(MakeBrandedName(L"xal", buffer, 0, L"plxSP"), nullptr);
}

TEST(BrandFromFileName, UsesTheStartOfTheFileNameOnly) {
  struct row {
    const wchar_t* path;
    int brand;
  } rows[] = {
      {L"C:\\Temp\\XalSetup.exe", 1}, {L"dorad_setup.exe", 0},  {L"C:\\a\\PLXcmn.dll", 0},
      {L"pxh.exe", 0},                {L"C:\\Yelda.exe", 2},    {L"yldinst.exe", 2},
      {L"tolvar.exe", 3},             {L"C:\\x\\tvlsvc.exe", 3}, {L"C:\\x\\TVNsetup.exe", 3},
      {L"C:\\xal\\setup.exe", -1},    {L"setup.exe", -1},       {L"", -1},
      {L"C:\\x/xal.exe", 1},
  };
  for (const auto& r : rows) EXPECT_EQ(BrandFromFileName(r.path), r.brand) << platform::to_utf8(r.path);
  EXPECT_EQ(BrandFromFileName(nullptr), -1);
}

class BrandDecision : public testing::machine_test {
 protected:
  void SetUp() override {
    testing::machine_test::SetUp();
    detail::forget_brand();
  }
  void TearDown() override {
    ::unsetenv("DORAD_IMAGE_PATH");
    detail::forget_brand();
    testing::machine_test::TearDown();
  }
  static void set_install_folder(const wchar_t* root, const wchar_t* folder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, root, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key,
                              nullptr),
              0);
    const std::wstring value = folder;
    ASSERT_EQ(RegSetValueExW(key, L"ProgramFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              0);
    RegCloseKey(key);
  }
  static void run_as(const char* image) { ::setenv("DORAD_IMAGE_PATH", image, 1); }
};

TEST_F(BrandDecision, InstallFolderMustBeAProperPrefixEndingAtABackslash) {
  set_install_folder(L"Software\\Yelda\\Vavovorav", L"C:\\Program Files\\Yelda");
  set_install_folder(L"Software\\Tolvar\\Vavovorav", L"C:\\Program Files\\Tolvar\\");
  struct row {
    const wchar_t* path;
    int brand;
  } rows[] = {
      {L"C:\\Program Files\\Yelda\\plxsetup.exe", 2},
      {L"c:\\PROGRAM FILES\\yelda\\sub\\a.exe", 2},
      {L"C:\\Program Files\\YeldaX\\a.exe", -1},
      {L"C:\\Program Files\\Yelda", -1},
      {L"C:\\Program Files\\Yelda\\", -1},
      {L"C:\\Program Files\\Tolvar\\t.exe", 3},
      {L"D:\\Program Files\\Yelda\\a.exe", -1},
  };
  for (const auto& r : rows) EXPECT_EQ(FindBrandByInstallFolder(r.path), r.brand) << platform::to_utf8(r.path);
}

TEST_F(BrandDecision, InstallFolderWinsOverTheFileName) {
  set_install_folder(L"Software\\Yelda\\Vavovorav", L"C:\\Program Files\\Yelda");
  run_as("C:\\Program Files\\Yelda\\plxsetup.exe");
  wchar_t root[256];
  EXPECT_EQ(std::wstring(DetermineBrand(root, 256)), L"Software\\Yelda\\Vavovorav");
  EXPECT_EQ(BrandIndex(), 2);
  EXPECT_EQ(std::wstring(BrandPrefix()), L"yld");
  EXPECT_EQ(std::wstring(BrandWord()), L"yelda");
  EXPECT_EQ(std::wstring(BrandIniFile()), L"settings.ini");

  // Decided once: another program path changes nothing.
  run_as("C:\\Tools\\xalsetup.exe");
  DetermineBrand(root, 256);
  EXPECT_EQ(BrandIndex(), 2);
}

TEST_F(BrandDecision, FileNameDecidesOutsideEveryInstallFolder) {
  run_as("C:\\Tools\\tvnsetup.exe");
  wchar_t root[9];
  EXPECT_EQ(std::wstring(DetermineBrand(root, 9)), L"Software") << "cut to the capacity";
  EXPECT_EQ(BrandIndex(), 3);
  EXPECT_EQ(std::wstring(BrandPrefix()), L"tvl");
}

TEST_F(BrandDecision, WithoutABrandTheFirstRowServesAndNothingIsDecided) {
  run_as("C:\\Tools\\setup.exe");
  wchar_t root[256];
  EXPECT_EQ(std::wstring(DetermineBrand(root, 256)), L"Software\\DORAD Software\\Dorad");
  EXPECT_EQ(BrandIndex(), -1);
  EXPECT_EQ(std::wstring(BrandPrefix()), L"plx");
  EXPECT_EQ(std::wstring(BrandIniFile()), L"rider5.ini");
  // A later decision is still possible.
  run_as("C:\\Tools\\xalsetup.exe");
  DetermineBrand(root, 256);
  EXPECT_EQ(BrandIndex(), 1);
}

}  // namespace
}  // namespace plx::root
