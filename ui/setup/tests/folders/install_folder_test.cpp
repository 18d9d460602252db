// The destination folder check on a machine with a fixed drive C (the Windows, program and user folders), an
// empty fixed drive D, a removable drive E and a network drive F: which texts it accepts and the one reason it
// gives for each it refuses.
#include <filesystem>
#include <fstream>
#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gui/gui_globals.h"
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "tests/support/case_sensitive_dirs.h"
#include "tests/support/machine_fixture.h"
#include "ui/setup/folders/install_folder.h"

namespace {

// Checks IsValidInstallFolder by its yes or no and by the four reason flags it writes through
// pointers, which Reasons gathers so that one comparison also proves the other flags stayed clear.
// The fixture describes the drives and publishes a LocalStorage, and the tests steer the check
// through that storage and through folders they make on drive C. One table of texts serves two
// tests: once judged text by text, and once with an installed version set, where the same texts
// all pass. The remaining tests cover null outputs, flags left as they were, the disk after a
// check and the default program folder.
struct Reasons {
  bool not_absolute = false;
  bool forbidden = false;
  bool not_empty = false;
  bool case_sensitive = false;
  bool operator==(const Reasons&) const = default;
};

// GoogleTest picks this up to print a Reasons when a comparison fails; the flags appear as 0 or 1.
std::ostream& operator<<(std::ostream& out, const Reasons& r) {
  return out << "{not_absolute " << r.not_absolute << ", forbidden " << r.forbidden << ", not_empty " << r.not_empty
             << ", case_sensitive " << r.case_sensitive << "}";
}

constexpr Reasons kNone{};
// The values are positional and follow the field order of Reasons, so a field added or moved there
// shifts the meaning of these constants.
constexpr Reasons kNotAbsolute{true, false, false, false};
constexpr Reasons kForbidden{false, true, false, false};
constexpr Reasons kNotEmpty{false, false, true, false};
constexpr Reasons kCaseSensitive{false, false, false, true};

// As installed_version this value means that no product is there: with it the empty text is
// refused, while with 0x00010002 it is accepted.
constexpr std::uint32_t kNoProduct = 0xFFFFFFFF;

class InstallFolderCheck : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.document["run_as"] = "user";  // the user's own special folders
    // Q is left out on purpose: the table's Q:\Product has to fail as not absolute because the
    // machine has no such drive.
    p.drives = {L'C', L'D', L'E', L'F'};
    p.document["volumes"]["E"]["type"] = "removable";
    p.document["volumes"]["F"]["type"] = "remote";
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    // Only the address is published, so a test may change storage afterwards and the next check
    // sees the change.
    plx::mervik::PublishSetupData(&storage);
  }
  void TearDown() override {
    // The published pointer leads into this fixture object, so it is withdrawn before the object
    // goes away.
    plx::mervik::PublishSetupData(nullptr);
    machine_test::TearDown();
  }

  // A folder of drive C holding one file.
  void make_folder_with_file(const std::string& relative) {
    const std::filesystem::path folder = machine().host_c(relative);
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // check looks at the folder.
    std::ofstream(folder / "readme.txt") << "kept";
  }

  LocalStorage storage{nullptr};
};

// The reasons are compared as a whole. A refusal may come with none of them set, as for the text
// with a semicolon, so accepted can't be derived from reasons.
struct FolderCase {
  const char* name;
  std::wstring text;
  bool accepted;
  Reasons reasons;
};

const std::vector<FolderCase>& Cases() {
  static const std::vector<FolderCase> cases = {
      {"a new folder under the program files", L"C:\\Program Files\\Product", true, kNone},
      {"a new folder several levels deep", L"C:\\Games\\Product\\Bin", true, kNone},
      {"no backslash", L"C:", false, kNotAbsolute},
      {"no drive", L"Program Files\\Product", false, kNotAbsolute},
      {"a drive the machine lacks", L"Q:\\Product", false, kNotAbsolute},
      {"a fixed drive's root with entries", L"C:\\", false, kNotEmpty},
      {"a fixed drive's root without entries", L"D:\\", false, kForbidden},
      {"the same root written with a dot", L"D:\\.", false, kForbidden},
      {"150 characters", L"D:\\" + std::wstring(147, L'a'), true, kNone},
      {"151 characters", L"D:\\" + std::wstring(148, L'a'), false, kForbidden},
      {"under the user's documents", L"C:\\Users\\User\\Documents\\Product", false, kForbidden},
      {"under the user's music, in other letter case", L"c:\\users\\user\\music\\Product", false, kForbidden},
      {"under the program data", L"C:\\ProgramData\\Product", false, kForbidden},
      {"under the Windows folder", L"C:\\Windows\\Product", false, kForbidden},
      {"a sibling whose name begins with the Windows folder's", L"C:\\WindowsX", false, kForbidden},
      {"the Windows folder reached through ..", L"C:\\Program Files\\..\\Windows\\X", false, kForbidden},
      {"the user's profile reached through ..", L"C:\\Games\\..\\Users\\User\\Product", false, kForbidden},
      {"an existing folder with files", L"C:\\Games\\Old", false, kNotEmpty},
      {"a removable drive", L"E:\\Product", false, kForbidden},
      {"a network drive", L"F:\\Product", false, kForbidden},
      {"a folder inside a case-sensitive one", L"C:\\Sources\\Product", false, kCaseSensitive},
      {"a \";\" in the text", L"C:\\Pro;duct", false, kNone},
  };
  return cases;
}

TEST_F(InstallFolderCheck, EachTextIsJudgedWithItsOneReason) {
  make_folder_with_file("Games\\Old");
  std::filesystem::create_directories(machine().host_c("Sources"));
  // Without the mark the row for C:\Sources\Product would fail for a reason unrelated to the
  // check, so the test stops here.
  ASSERT_TRUE(plx::testing::mark_case_sensitive(L"C:\\Sources"));
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    // A fresh set for each row: the check leaves flags that don't apply alone, so a true from one
    // row would show up in the next.
    Reasons got;
    EXPECT_EQ(IsValidInstallFolder(c.text, &got.not_absolute, &got.forbidden, &got.not_empty, &got.case_sensitive),
              c.accepted);
    EXPECT_EQ(got, c.reasons);
    // Without outputs the answer is the same, but for the case-sensitive test, which then does not run.
    if (c.reasons != kCaseSensitive) {
      EXPECT_EQ(IsValidInstallFolder(c.text, nullptr, nullptr, nullptr, nullptr), c.accepted);
    }
  }
}

TEST_F(InstallFolderCheck, ReasonsThatDoNotApplyKeepTheirValues) {
  // The third flag starts as true although the folder isn't refused for its content. Had the check
  // cleared its outputs first, the flag would come back false; only the second one may change.
  Reasons got{false, false, true, true};
  EXPECT_FALSE(IsValidInstallFolder(L"C:\\Windows\\Product", &got.not_absolute, &got.forbidden, &got.not_empty,
                                    nullptr));
  EXPECT_EQ(got, (Reasons{false, true, true, true}));
}

TEST_F(InstallFolderCheck, TheCaseSensitiveTestRunsOnlyWhenItsOutputIsGiven) {
  std::filesystem::create_directories(machine().host_c("Sources"));
  ASSERT_TRUE(plx::testing::mark_case_sensitive(L"C:\\Sources"));
  bool forbidden = false;
  // The table refuses this same text when the fifth argument is given; here it is null, and the
  // text passes.
  EXPECT_TRUE(IsValidInstallFolder(L"C:\\Sources\\Product", nullptr, &forbidden, nullptr, nullptr));
  EXPECT_FALSE(forbidden);
}

TEST_F(InstallFolderCheck, TheCreatabilityProbeLeavesNothingBehind) {
  const std::filesystem::path program_files = machine().host_c("Program Files");
  std::vector<std::filesystem::path> before;
  for (const auto& entry : std::filesystem::directory_iterator(program_files)) before.push_back(entry.path());
  // Two levels are missing here, Product and Bin, so a probe that removed only the deepest folder
  // would leave Product behind.
  EXPECT_TRUE(IsValidInstallFolder(L"C:\\Program Files\\Product\\Bin", nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetFileAttributesW(L"C:\\Program Files\\Product"), INVALID_FILE_ATTRIBUTES);
  std::vector<std::filesystem::path> after;
  for (const auto& entry : std::filesystem::directory_iterator(program_files)) after.push_back(entry.path());
  // Comparing the listings also catches a leftover under some other name, which the attribute
  // query above would miss.
  EXPECT_EQ(after, before);
}

TEST_F(InstallFolderCheck, TheDefaultProgramFolderWithFilesIsAcceptedInAnyLetterCase) {
  // The file matters: in a folder other than the default one it would lead to the not-empty
  // refusal.
  make_folder_with_file("Program Files\\Dorad");
  storage.default_program_folder = L"C:\\Program Files\\Dorad";
  for (const wchar_t* text : {L"C:\\Program Files\\Dorad", L"c:\\PROGRAM FILES\\dorad"}) {
    SCOPED_TRACE(std::string(text, text + std::wcslen(text)));
    Reasons got;
    EXPECT_TRUE(IsValidInstallFolder(text, &got.not_absolute, &got.forbidden, &got.not_empty, &got.case_sensitive));
    EXPECT_EQ(got, kNone);
  }
  // A folder beside it whose name begins with it is judged on its own.
  Reasons got;
  // Dorad2 gets a file as well, so if a mere common beginning counted as the default folder, this
  // text would be accepted instead of refused as not empty.
  make_folder_with_file("Program Files\\Dorad2");
  EXPECT_FALSE(IsValidInstallFolder(L"C:\\Program Files\\Dorad2", &got.not_absolute, &got.forbidden,
                                    &got.not_empty, &got.case_sensitive));
  EXPECT_EQ(got, kNotEmpty);
}

TEST_F(InstallFolderCheck, WithAnInstalledProductEveryTextIsAccepted) {
  storage.installed_version = 0x00010002;
  // Even texts that are otherwise refused, such as Q:\Product or C:\Windows\Product, pass now and
  // set no flag.
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    Reasons got;
    EXPECT_TRUE(IsValidInstallFolder(c.text, &got.not_absolute, &got.forbidden, &got.not_empty, &got.case_sensitive));
    EXPECT_EQ(got, kNone);
  }
  EXPECT_TRUE(IsValidInstallFolder(L"", nullptr, nullptr, nullptr, nullptr));
  // Putting the marker back brings the refusal back within the same test, so the acceptance above
  // came from the version alone.
  storage.installed_version = kNoProduct;
  EXPECT_FALSE(IsValidInstallFolder(L"", nullptr, nullptr, nullptr, nullptr));
}

}  // namespace
