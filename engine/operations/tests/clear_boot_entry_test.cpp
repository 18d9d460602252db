// The clear tool's one-time Safe Mode boot: the identifier in the editor's copy output, the boot entry made
// and removed through the machine's bcdedit.exe, an editor that names no entry, and the signed copy of the
// parent registered in RunOnce and removed again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "base/files/operations/file_operations.h"
#include "engine/operations/removal/boot_entry_identifier.h"
#include "engine/operations/tests/clear_boot_checks.h"
#include "engine/operations/tests/product_run_fixture.h"
#include "platform/boot/boot_configuration.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"
#include "tests/support/dacl_bytes.h"
#include "tests/support/pending_renames.h"
#include "tests/support/program_output.h"
#include "tests/support/program_standin.h"
#include "tools/sign/footer_signer.h"
#include "tools/sign/host_files.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kRunOnce[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr wchar_t kCopyFolder[] = L"C:\\Windows\\Temp\\plxClear";

TEST(BootEntryIdentifier, TheFirstBracedNameOfTheCopyOutput) {
  const std::string kHundred = "{" + std::string(98, 'a') + "}";
  const std::string kHundredOne = "{" + std::string(99, 'a') + "}";
  struct Row {
    std::string output;
    std::optional<std::string> identifier;
  };
  const Row rows[] = {
      {"The entry was successfully copied to {0b7c4a3e-1f2d-4e5a-9b8c-7d6e5f4a3b2c}.\r\n",
       "{0b7c4a3e-1f2d-4e5a-9b8c-7d6e5f4a3b2c}"},
      {" \t copied to {x}. \t", "{x}"},
      {"first {one} then {two}", "{one}"},
      {"copied to " + kHundred + ".", kHundred},
      {"copied to " + kHundredOne + ".", std::nullopt},
      {"The operation completed successfully.\r\n", std::nullopt},
      {"", std::nullopt},
      {"{starts-with-the-brace}", std::nullopt},
      {"  {only-blanks-before}", std::nullopt},
      {"copied to {never closed", std::nullopt},
      {"copied to {a b}.", std::nullopt},
      {"copied to {a\"b}.", std::nullopt},
      {"copied to {a\nb}.", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.output);
    EXPECT_EQ(ParseNewBootEntryIdentifier(row.output), row.identifier);
  }
  EXPECT_TRUE(IsBootEntryIdentifier(L"{0b7c4a3e-1f2d-4e5a-9b8c-7d6e5f4a3b2c}"));
  for (const wchar_t* text : {L"", L"{}x", L"{a} /set {current} safeboot network", L"{a}{b}", L"a}"}) {
    EXPECT_FALSE(IsBootEntryIdentifier(text)) << platform::to_utf8(text);
  }
}

class ClearBootEntry : public testing::OperationsRun<> {};

TEST_F(ClearBootEntry, TheCopiedEntryBootsOnceInSafeModeWithNetworkingAndIsDeletedAgain) {
  const std::wstring original = testing::BootStore().current_entry;
  EXPECT_TRUE(process().BootEntryClearCreate());
  const std::wstring id = testing::ClearNewGuid();
  ASSERT_TRUE(IsBootEntryIdentifier(id)) << platform::to_utf8(id);
  const platform::boot_store made = testing::BootStore();
  ASSERT_EQ(made.entries.size(), 2u);
  const platform::boot_entry* entry = made.find(id);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->description, branding::GetThisVavovoravName() + L" Clear Uninstall");
  EXPECT_EQ(platform::safe_mode_of(*entry), 2);
  EXPECT_EQ(made.boot_sequence, std::vector<std::wstring>{id});
  EXPECT_EQ(platform::safe_mode_of(*made.find(original)), 0);
  const std::string editor = "\"C:\\Windows\\System32\\bcdedit.exe\" ";
  const std::string utf8_id = platform::to_utf8(id);
  for (const std::string& line :
       {"'" + editor + "/v' status 0",
        "'" + editor + "/copy {current} /d \"" + platform::to_utf8(branding::GetThisVavovoravName()) +
            " Clear Uninstall\"' status 0",
        "'HKEY_CLASSES_ROOT\\" + platform::to_utf8(ProductPersistentStorageName()) + "\\Clear_NewGuid=" + utf8_id +
            "' write status true,",
        "'" + editor + "/set " + utf8_id + " safeboot network' status 0",
        "'" + editor + "/bootsequence " + utf8_id + "' status 0"}) {
    EXPECT_EQ(testing::LoggedContaining(line, log::level::info), 1u) << line;
  }

  process().BootEntryClearDelete();
  EXPECT_EQ(testing::BootStore().entries.size(), 1u);
  EXPECT_TRUE(testing::BootStore().boot_sequence.empty());
  EXPECT_EQ(testing::ClearNewGuid(), L"");
  EXPECT_EQ(Logged("'" + editor + "/delete " + utf8_id + "' status 0", log::level::info), 1u);

  // Without the value the current entry's Safe Mode setting is what is removed; it has none here.
  process().BootEntryClearDelete();
  EXPECT_EQ(testing::LoggedContaining("Clear_NewGuid' read has failed with code", log::level::error), 1u);
  EXPECT_EQ(Logged("'" + editor + "/deletevalue safeboot' status 1", log::level::info), 1u);
}

// An identifier written by anyone but the engine never reaches the editor's command line.
TEST_F(ClearBootEntry, AValueThatIsNoIdentifierDeletesNoEntry) {
  ASSERT_TRUE(registry::set_string(HKEY_CLASSES_ROOT, ProductPersistentStorageName().c_str(), L"Clear_NewGuid",
                                   L"{current} /f", REG_SZ));
  process().BootEntryClearDelete();
  EXPECT_EQ(testing::BootStore().entries.size(), 1u);
  EXPECT_EQ(testing::LoggedContaining("/delete {", log::level::info), 0u);
  EXPECT_EQ(testing::LoggedContaining("/deletevalue safeboot' status 1", log::level::info), 1u);
}

// An editor whose copy names no entry: nothing is set on the current entry and the registration goes again.
TEST_F(ClearBootEntry, ACopyOutputWithoutBracesSetsNothing) {
  fs::remove(machine().host_c("Windows/System32/bcdedit.exe"));
  plx::testing::install_program_standin(L"C:\\Windows\\System32\\bcdedit.exe");
  ASSERT_TRUE(registry::set_string(HKEY_LOCAL_MACHINE, kRunOnce, L"*plxClear", L"C:\\x.exe", REG_SZ));
  EXPECT_FALSE(process().BootEntryClearCreate());
  const auto runs = plx::testing::program_standin_runs(L"bcdedit.exe");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NE(runs[0].find(L"/v"), std::wstring::npos);
  EXPECT_NE(runs[1].find(L"/copy {current} /d"), std::wstring::npos);
  EXPECT_EQ(Logged("sscanf has failed to search newly created guid!", log::level::fatal), 1u);
  EXPECT_EQ(testing::ClearNewGuid(), L"");
  EXPECT_EQ(testing::ClearRunOnceValue(), L"<none>");
}

class ClearToolCopy : public ClearBootEntry {
 protected:
  // The chain stub at `host`, signed for key set 1 or unsigned, finding the platform library beside itself.
  void Stub(const std::string& host, bool signed_file) {
    const fs::path path = machine().host_c(host);
    fs::create_directories(path.parent_path());
    std::vector<std::uint8_t> bytes = sign::read_all(plx::testing::peer_program("chain_stub").string());
    if (signed_file) sign::sign_for_key_set(bytes, 1);
    sign::write_all(path.string(), bytes);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
    LinkPlatform(path.parent_path());
  }
  static void LinkPlatform(const fs::path& folder) {
    const fs::path library =
        fs::canonical(plx::testing::peer_program("chain_stub")).parent_path() / "../../bin/libplx_platform.so";
    std::error_code ec;
    fs::create_symlink(fs::canonical(library), folder / "libplx_platform.so", ec);
  }
  DWORD Run(const std::wstring& command) {
    const auto output = plx::testing::run_program(command);
    EXPECT_TRUE(output.started);
    return output.exit_code;
  }
  void SetUp() override {
    ClearBootEntry::SetUp();
    plx::testing::install_peer(machine().host_c("Peer Dir/clear_peer.exe"), "operations_clear_peer");
  }
  static std::vector<std::wstring> Pending() { return plx::testing::pending_renames(); }
};

TEST_F(ClearToolCopy, ASignedParentIsCopiedIntoAnAdministratorsFolderAndRegistered) {
  Stub("Tools/stub.exe", true);
  ASSERT_EQ(Run(L"C:\\Tools\\stub.exe \"C:\\Peer Dir\\clear_peer.exe\" add"), 0u);
  const std::wstring copy = std::wstring(kCopyFolder) + L"\\stub.exe";
  EXPECT_EQ(files::get_file_content(copy), files::get_file_content(L"C:\\Tools\\stub.exe"));
  EXPECT_EQ(plx::testing::FileDaclBytes(kCopyFolder),
            plx::testing::SddlDaclBytes(L"O:BAG:BAD:P(A;CIOI;FA;;;SY)(A;CIOI;FA;;;BA)(A;CIOI;FRFX;;;BU)"));
  EXPECT_EQ(testing::ClearRunOnceValue(), copy + L" \"C:\\Peer Dir\\clear_peer.exe\" add");

  // Started by the copy, the removal leaves the running copy and its folder to the next boot.
  LinkPlatform(machine().host_c("Windows/Temp/plxClear"));
  ASSERT_EQ(Run(copy + L" \"C:\\Peer Dir\\clear_peer.exe\" remove"), 0u);
  EXPECT_EQ(testing::ClearRunOnceValue(), L"<none>");
  const std::vector<std::wstring> pending = Pending();
  ASSERT_EQ(pending.size(), 4u);
  EXPECT_EQ(pending[0], L"\\??\\" + copy);
  EXPECT_EQ(pending[2], L"\\??\\" + std::wstring(kCopyFolder));

  // Started by another parent of that name, the removal deletes the copy at once.
  ASSERT_EQ(Run(L"C:\\Tools\\stub.exe \"C:\\Peer Dir\\clear_peer.exe\" add"), 0u);
  ASSERT_EQ(Run(L"C:\\Tools\\stub.exe \"C:\\Peer Dir\\clear_peer.exe\" remove"), 0u);
  EXPECT_FALSE(files::file_exists(copy));
  EXPECT_EQ(testing::ClearRunOnceValue(), L"<none>");
}

TEST_F(ClearToolCopy, NoCopyAndNoValueForAnUnsignedParentOrACopyPathBeyondTheLimit) {
  struct Row {
    const char* name;
    std::string host;
    bool signed_file;
  };
  // "C:\Windows\Temp\plxClear\" and the name: 25 + 235 characters are one too many.
  const Row rows[] = {
      {"unsigned", "Tools/stub.exe", false},
      {"too long", "Tools/" + std::string(231, 'a') + ".exe", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Stub(row.host, row.signed_file);
    std::wstring path = L"C:\\" + platform::from_utf8(row.host);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    ASSERT_EQ(Run(L"\"" + path + L"\" \"C:\\Peer Dir\\clear_peer.exe\" add"), 1u);
    EXPECT_FALSE(files::directory_exists(kCopyFolder));
    EXPECT_EQ(testing::ClearRunOnceValue(), L"<none>");
  }
}

}  // namespace
}  // namespace plx::mervik
