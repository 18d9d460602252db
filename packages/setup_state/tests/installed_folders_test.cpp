// Where the installed product is found: the product's own key, the Dorad brand's older keys, and the 64-bit
// view for a 32-bit engine on 64-bit Windows.
#include "packages/setup_state/installed_folders.h"

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::mervik::FindInstalledProductFolders;
using plx::mervik::InstalledProductFolders;

// A view of 0 leaves the registry view to the process; KEY_WOW64_64KEY writes to the 64-bit view
// even from a 32-bit process.
void set(const std::wstring& key, const wchar_t* name, const wchar_t* value, REGSAM view = 0) {
  ASSERT_TRUE(plx::registry::set_string_w(HKEY_LOCAL_MACHINE, key.c_str(), name, value, REG_SZ, view));
}

class InstalledFolders : public plx::testing::machine_test {};

TEST_F(InstalledFolders, TheProductKeyGivesEveryFolderAndTheSetupFolderDefaultsBelowTheProgram) {
  InstalledProductFolders found;
  EXPECT_FALSE(FindInstalledProductFolders(found));
  const std::wstring& key = ProductRegistrySubkey();
  set(key, L"ProgramFolder", L"C:\\P");
  EXPECT_FALSE(FindInstalledProductFolders(found));  // no data folder: the location does not count
  set(key, L"DataFolder", L"C:\\D");
  set(key, L"Version", L"10.3.2214");
  ASSERT_TRUE(FindInstalledProductFolders(found));
  EXPECT_EQ(found.program_folder, L"C:\\P");
  EXPECT_EQ(found.data_folder, L"C:\\D");
  // No SetupFolder is stored yet, so it is derived from the program folder: C:\P becomes
  // C:\P\setup.
  EXPECT_EQ(found.setup_folder, L"C:\\P\\setup");
  EXPECT_EQ(found.hxb_program_folder, L"");
  EXPECT_EQ(found.version, L"10.3.2214");
  // Missing optional values do not fail the search: texts come back empty and a missing setup
  // version as -1.
  EXPECT_EQ(found.setup_version, -1);

  set(key, L"SetupFolder", L"C:\\S");
  set(key, L"HXBProgramFolder", L"C:\\H");
  const DWORD setup_version = 2214;
  ASSERT_TRUE(plx::registry::set_raw(HKEY_LOCAL_MACHINE, key.c_str(), L"SetupVersion", &setup_version, 4, REG_DWORD));
  std::wstring program, setup, hxb;
  std::int32_t version = 0;
  // The overload with pointers takes null for outputs that are not wanted, here the data folder
  // and the version. The stored SetupFolder now replaces the derived one.
  ASSERT_TRUE(FindInstalledProductFolders(&program, nullptr, &setup, &hxb, nullptr, &version));
  EXPECT_EQ(program, L"C:\\P");
  EXPECT_EQ(setup, L"C:\\S");
  EXPECT_EQ(hxb, L"C:\\H");
  EXPECT_EQ(version, 2214);
}

TEST_F(InstalledFolders, TheDoradBrandFallsBackToTheKeysOfItsOlderReleases) {
  set(L"Software\\Terrow Software\\Dorad\\5.0", L"ProgramFolder", L"C:\\Old5");  // no data folder: skipped
  set(L"Software\\Terrow Software\\Dorad\\4.0", L"Dorad4ProgramFolder", L"C:\\Old4");
  InstalledProductFolders found;
  // The 5.0 key needs a data folder to count, the 4.0 key does not: it is accepted with an empty
  // data folder.
  ASSERT_TRUE(FindInstalledProductFolders(found));
  EXPECT_EQ(found.program_folder, L"C:\\Old4");
  EXPECT_EQ(found.data_folder, L"");
  EXPECT_EQ(found.setup_folder, L"C:\\Old4\\setup");

  set(L"Software\\Terrow Software\\Dorad\\5.0", L"DataFolder", L"C:\\Data5");
  // Both keys are usable now, and 5.0 is preferred to 4.0.
  ASSERT_TRUE(FindInstalledProductFolders(found));
  EXPECT_EQ(found.program_folder, L"C:\\Old5");
}

// Only the process is 32-bit here, the machine keeps its default architecture, so the process sees
// a different view of the software keys than a 64-bit one.
class InstalledFoldersUnderWow64 : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.process_architecture = L"x86";
    return p;
  }
};

TEST_F(InstalledFoldersUnderWow64, AProductRegisteredOnlyInThe64BitViewIsFoundOnTheSecondPass) {
  const std::wstring& key = ProductRegistrySubkey();
  set(key, L"ProgramFolder", L"C:\\P64", KEY_WOW64_64KEY);
  set(key, L"DataFolder", L"C:\\D64", KEY_WOW64_64KEY);
  std::wstring value;
  // Checks the precondition: the process's own view must lack the value, or the first pass would
  // find it and the second would go untested.
  ASSERT_FALSE(plx::registry::get_string(HKEY_LOCAL_MACHINE, key.c_str(), L"ProgramFolder", value));
  InstalledProductFolders found;
  ASSERT_TRUE(FindInstalledProductFolders(found));
  // The folders come back exactly as they were stored in the 64-bit view.
  EXPECT_EQ(found.program_folder, L"C:\\P64");
  EXPECT_EQ(found.data_folder, L"C:\\D64");
}

}  // namespace
