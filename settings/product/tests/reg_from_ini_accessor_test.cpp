/*
 * Builds the accessor over an ini file and a registry key and checks where the values end up, what
 * becomes of the file and what is logged. A test puts the file in place, calls `open()`, which
 * clears the log and constructs the accessor, and then inspects registry, files and log. Files and
 * keys outlast an accessor, so calling `open()` again within a test plays the next start of the
 * product. The two derived fixtures differ in the account the process runs under, which decides
 * whether the file is moved at all.
 */
#include "settings/product/storage/reg_from_ini_accessor.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <map>
#include <string>

#include "settings/product/storage/storage.h"
#include "settings/product/tests/product_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::settings::testing;
using plx::projects::settings_av::LocationProductKey;
using plx::projects::settings_av::RegFromIniAccessor;
using Values = std::map<std::wstring, std::wstring>;

const std::wstring k_ini = L"C:\\Data\\rider5.ini";
const std::wstring k_obsolete = L"C:\\Data\\rider5.ini.obsolete";

class migration_test : public product_settings_test {
 protected:
  void SetUp() override {
    product_settings_test::SetUp();
    create_product_key();
  }
  // The log is cleared first, so counts taken afterwards belong to the latest `open()` alone. A
  // caller that drops the result destroys the accessor at once; the migration is done by then.
  std::unique_ptr<RegFromIniAccessor> open() {
    plx::log::testing::calls().clear();
    return std::make_unique<RegFromIniAccessor>(HKEY_LOCAL_MACHINE, LocationProductKey(L"settings"), k_ini);
  }
  std::size_t logged_at(int level) const {
    std::size_t n = 0;
    // The site prefix keeps out messages of the same level from other code; the bool adds 1 for a
    // match and 0 otherwise.
    for (const auto& call : plx::log::testing::calls_snapshot()) n += call.level == level && call.site.starts_with("settings_av|65C86C2D");
    return n;
  }
};

// The product's service: LocalSystem.
class ServiceMigration : public migration_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.document["run_as"] = "system";
    return p;
  }
};

// Keeps the base fixture's profile, so the process is not LocalSystem here.
class UserMigration : public migration_test {};

TEST(LocationKeys, TheStoragesKeyIsTheRunningProductsKey) {
  plx::testing::temp_machine machine;
  EXPECT_EQ(LocationProductKey(L"settings"), ProductRegistrySubkey() + L"\\properties\\settings");
}

TEST_F(ServiceMigration, TheFirstAccessorMovesTheIniFileIntoTheRegistryOnce) {
  // The dot in a section name becomes a level of keys: [Shield.Rules] is read back below from
  // settings\Shield\Rules.
  const std::string original = "[Common]\nMotto=kept\n[Shield.Rules]\nLevel=3\n";
  write_file(k_ini, original);
  auto store = open();
  EXPECT_EQ(values_of(L"settings\\Common"), (Values{{L"Motto", L"kept"}}));
  EXPECT_EQ(values_of(L"settings\\Shield\\Rules"), (Values{{L"Level", L"3"}}));
  EXPECT_FALSE(file_exists(k_ini));
  EXPECT_EQ(read_file(k_obsolete), original);
  EXPECT_EQ(logged("ini file C:\\Data\\rider5.ini moved to registry settings"), 1u);
  EXPECT_EQ(logged_at(plx::log::level::info), 1u);
  EXPECT_EQ(store->Read(L"Common", L"Motto")->ToWString(), L"kept");

  // A second start finds nothing to move.
  store->Write(L"Common", L"Motto", plx::settings_lite::Value(L"changed"));
  // The new accessor is constructed while the old one is still alive; the assignment then destroys
  // the old one.
  store = open();
  EXPECT_EQ(logged_at(plx::log::level::info) + logged_at(plx::log::level::warning), 0u);
  EXPECT_EQ(values_of(L"settings\\Common"), (Values{{L"Motto", L"changed"}}));
  EXPECT_EQ(read_file(k_obsolete), original);
}

// The first `open()` leaves an obsolete file holding only [Common]. The second then puts the whole
// new file into the registry, where Motto goes from "first" to "again", but brings only sections
// the obsolete file already has up to date there. So Extra reaches both places and Fresh the
// registry alone.
TEST_F(ServiceMigration, AnIniFileThatCameBackIsMergedAgainAndDeleted) {
  write_file(k_ini, "[Common]\nMotto=first\n");
  open();
  write_file(k_ini, "[Common]\nMotto=again\nExtra=1\n[Fresh]\nk=v\n");
  auto store = open();
  EXPECT_FALSE(file_exists(k_ini));
  EXPECT_EQ(values_of(L"settings\\Common"), (Values{{L"Motto", L"again"}, {L"Extra", L"1"}}));
  EXPECT_EQ(values_of(L"settings\\Fresh"), (Values{{L"k", L"v"}}));
  EXPECT_EQ(logged("ini file C:\\Data\\rider5.ini merged to registry settings.  this should not happen more than once"), 1u);
  EXPECT_EQ(logged("ini value Common\\Motto merged from file C:\\Data\\rider5.ini"), 1u);
  EXPECT_EQ(logged("ini value Common\\Extra merged from file C:\\Data\\rider5.ini"), 1u);
  EXPECT_EQ(logged("merged from file"), 2u);  // the section the obsolete file lacks is not copied
  const std::string obsolete = read_file(k_obsolete);
  EXPECT_NE(obsolete.find("Motto=again"), std::string::npos);
  EXPECT_NE(obsolete.find("Extra=1"), std::string::npos);
  EXPECT_EQ(obsolete.find("Fresh"), std::string::npos);
}

TEST_F(ServiceMigration, AFileThatCannotBeReadStaysForTheNextStart) {
  write_file(k_ini, "[Common]\nMotto=kept\n");
  {
    // Share mode 0 makes any other open of the file fail while this handle lives, so the accessor
    // cannot read it.
    HANDLE holder = CreateFileW(k_ini.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    auto store = open();
    // Closed before the second `open()`, which needs the file readable to finish the move.
    CloseHandle(holder);
    EXPECT_EQ(logged_at(plx::log::level::error), 1u);
    EXPECT_TRUE(file_exists(k_ini));
    EXPECT_FALSE(file_exists(k_obsolete));
    EXPECT_FALSE(store->Read(L"Common", L"Motto"));  // served from the registry, which has nothing yet
  }
  // The failed attempt left neither an obsolete file nor registry values, so this runs as a first
  // migration.
  open();
  EXPECT_FALSE(file_exists(k_ini));
  EXPECT_TRUE(file_exists(k_obsolete));
  EXPECT_EQ(values_of(L"settings\\Common"), (Values{{L"Motto", L"kept"}}));
}

TEST_F(ServiceMigration, WithoutAnIniFileNothingHappens) {
  auto store = open();
  EXPECT_EQ(logged_at(plx::log::level::info) + logged_at(plx::log::level::warning) + logged_at(plx::log::level::error), 0u);
  // Constructing the accessor does not create its key either.
  EXPECT_FALSE(key_exists(L"settings"));
  EXPECT_FALSE(file_exists(k_obsolete));
}

TEST_F(UserMigration, AProcessOutsideTheServicesMovesNothing) {
  // File and registry hold different texts for the same value, so the read below shows which one
  // served it.
  write_file(k_ini, "[Common]\nMotto=in file\n");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, properties_key(L"settings\\Common").c_str(), 0, nullptr, 0, KEY_WRITE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const wchar_t text[] = L"in registry";
  // The size is in bytes and includes the terminator, as REG_SZ data should.
  RegSetValueExW(key, L"Motto", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
  RegCloseKey(key);
  auto store = open();
  EXPECT_EQ(store->Read(L"Common", L"Motto")->ToWString(), L"in registry");
  EXPECT_EQ(read_file(k_ini), "[Common]\nMotto=in file\n");
  EXPECT_FALSE(file_exists(k_obsolete));
  // Both the "moved" and the "merged" message begin with these words, so 0 rules out either.
  EXPECT_EQ(logged("ini file"), 0u);
}

}  // namespace
