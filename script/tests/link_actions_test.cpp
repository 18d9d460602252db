#include <gtest/gtest.h>

#include "base/files/paths/reparse_points.h"
#include "script/actions/links/link_actions.h"
#include "script/tests/action_fixture.h"
#include "script/tests/transaction_files.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::repository {
namespace {

using testing::LoadAction;
using testing::Logged;
using testing::Read;
using testing::Write;

// The stored target text of a symbolic link; "<no link>" for anything else.
std::wstring StoredTarget(const std::wstring& link) {
  if (!files::is_symlink(link)) return L"<no link>";
  const HANDLE handle = CreateFileW(link.c_str(), SYNCHRONIZE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  const std::wstring target = files::get_reparse_target(handle);
  CloseHandle(handle);
  return target;
}

class LinkActions : public testing::ActionTest {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.drives = {L'C', L'E'};
    p.elevated = elevated;
    return p;
  }
  void SetUp() override {
    ActionTest::SetUp();
    for (const wchar_t* folder : {L"C:\\Prog", L"C:\\Prog\\lib", L"C:\\Prog\\lib\\sub", L"C:\\Prog\\bin", L"C:\\Data"}) {
      ASSERT_TRUE(CreateDirectoryW(folder, nullptr));
    }
    Write(L"C:\\Prog\\lib\\tool.exe", "lib tool");
    Write(L"C:\\Prog\\bin\\tool.exe", "bin tool");
  }
  std::int32_t Link(const char* kind, const std::string& src, const std::string& dest, const char* start = "Immediately") {
    action = LoadAction(std::string("<") + kind + "><src>" + src + "</src><dest>" + dest + "</dest><action-start-type>" +
                            start + "</action-start-type></" + kind + ">",
                        Context());
    return action->Execute(Context());
  }
  bool elevated = true;
  std::shared_ptr<IAction> action;
};

TEST_F(LinkActions, SymbolicLinksStoreTheShortestText) {
  struct Case {
    std::string target;
    std::string link;
    std::wstring stored;
  };
  const Case cases[] = {
      {"C:\\Prog\\lib\\tool.exe", "C:\\Prog\\lib\\sub\\tool.exe", L"..\\tool.exe"},
      {"C:\\Prog\\bin\\tool.exe", "C:\\Prog\\link\\tool.exe", L"\\Prog\\bin\\tool.exe"},
      {"C:\\Prog\\bin\\tool.exe", "E:\\Other\\tool.exe", L"C:\\Prog\\bin\\tool.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(Link("create-symlink", c.target, c.link), 0);
    const std::wstring link = strings::to_wide_utf8(c.link);
    EXPECT_EQ(StoredTarget(link), c.stored);
    EXPECT_EQ(Read(link), Read(strings::to_wide_utf8(c.target)));
    // Run again: the link is seen as already correct and left alone.
    testing::StartRecording();
    EXPECT_EQ(Link("create-symlink", c.target, c.link), 0);
    EXPECT_EQ(Logged(L"The symbolic link already exists with correct target. There's nothing to do.", log::level::info), 1);
  }
  EXPECT_EQ(testing::Names(L"C:\\Prog\\link"), (std::vector<std::wstring>{L"tool.exe"}));

  // A folder target makes a folder link; a folder standing at the place is replaced.
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Prog\\libs", nullptr));
  Write(L"C:\\Prog\\libs\\old", "o");
  EXPECT_EQ(Link("create-symlink", "C:\\Prog\\lib", "C:\\Prog\\libs"), 0);
  EXPECT_NE(StoredTarget(L"C:\\Prog\\libs"), L"<no link>");
  EXPECT_NE(GetFileAttributesW(L"C:\\Prog\\libs") & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(Read(L"C:\\Prog\\libs\\tool.exe"), "lib tool");
}

TEST_F(LinkActions, HardLinksFallBackToCopiesAndReportFailures) {
  EXPECT_EQ(Link("create-hardlink", "C:\\Prog\\bin\\tool.exe", "C:\\Prog\\hard.exe"), 0);
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  for (auto [path, info] : {std::pair{L"C:\\Prog\\bin\\tool.exe", &a}, std::pair{L"C:\\Prog\\hard.exe", &b}}) {
    const HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_TRUE(GetFileInformationByHandle(h, info));
    CloseHandle(h);
  }
  EXPECT_EQ(b.nNumberOfLinks, 2u);
  EXPECT_EQ(a.nFileIndexLow, b.nFileIndexLow);

  testing::StartRecording();
  EXPECT_EQ(Link("create-hardlink", "C:\\Prog\\bin\\tool.exe", "E:\\copy.exe"), 0);
  EXPECT_EQ(Read(L"E:\\copy.exe"), "bin tool");
  int fallbacks = 0;
  for (const auto& call : log::testing::calls_snapshot()) {
    fallbacks += call.level == log::level::warning && (call.wide.find(L"Unable to create a hard link of") == 0 ||
                                                       call.text.find("Unable to create a hard link of") == 0);
  }
  EXPECT_EQ(fallbacks, 1);

  // Immediately onto an existing file: the final move has no replace flag.
  EXPECT_EQ(Link("create-hardlink", "C:\\Prog\\lib\\tool.exe", "C:\\Prog\\hard.exe"), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Read(L"C:\\Prog\\hard.exe"), "bin tool");
  // Auto onto an existing file: placed at the next boot.
  EXPECT_EQ(Link("create-hardlink", "C:\\Prog\\lib\\tool.exe", "C:\\Prog\\hard.exe", "Auto"), 0);
  EXPECT_TRUE(Context().mRebootNeeded);
  EXPECT_FALSE(Context().mTransaction.rebootNeeded);
  EXPECT_EQ(plx::testing::run_machine_tool("restart"), 0);
  EXPECT_EQ(Read(L"C:\\Prog\\hard.exe"), "lib tool");
}

TEST_F(LinkActions, MasksMatchWholeNamesLiterally) {
  for (const wchar_t* name : {L"a.dll", L"b.DLL", L"a+b.txt", L"aab.txt", L"x.dll.bak"}) Write(std::wstring(L"C:\\Data\\") + name, "d");
  Write(L"C:\\Data\\plxstaged.tmp", "staged");
  Context().mTransaction.AddFile(L"C:\\Data\\plxstaged.tmp", L"C:\\Data\\new.dll", Autodetect, log::level::info, true);
  EXPECT_EQ(Link("create-hardlink", "C:\\Data\\*.dll", "C:\\Links"), 0);
  std::vector<std::wstring> names = testing::Names(L"C:\\Links");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a.dll", L"new.dll"}));
  EXPECT_EQ(Read(L"C:\\Links\\new.dll"), "staged");

  EXPECT_EQ(Link("create-hardlink", "C:\\Data\\a+b.txt", "C:\\Plus"), 0);  // no mask: one pair
  EXPECT_EQ(Link("create-hardlink", "C:\\Data\\a+b.tx*", "C:\\Masked"), 0);
  EXPECT_EQ(testing::Names(L"C:\\Masked"), (std::vector<std::wstring>{L"a+b.txt"}));
  EXPECT_EQ(MaskExpression(L"a+b.*"), L"a\\+b\\..*");

  testing::StartRecording();
  EXPECT_EQ(Link("create-symlink", "C:\\*\\x.dll", "C:\\Links"), 0);
  EXPECT_EQ(Link("create-symlink", "C:\\Missing\\*.dll", "C:\\Links"), 0);
  int outer = 0;
  for (const auto& call : log::testing::calls_snapshot()) {
    outer += call.level == log::level::error && call.wide.find(L"Exception in 'CreateSymlink'") == 0;
    outer += call.level == log::level::error && call.text.find("Exception in 'CreateSymlink'") == 0;
  }
  EXPECT_EQ(outer, 2);
}

class LinkActionsStandardUser : public LinkActions {
 protected:
  void SetUp() override {
    elevated = false;
    LinkActions::SetUp();
  }
};

TEST_F(LinkActionsStandardUser, WithoutThePrivilegeASymbolicLinkBecomesACopy) {
  testing::StartRecording();
  EXPECT_EQ(Link("create-symlink", "C:\\Prog\\bin\\tool.exe", "C:\\Prog\\copy.exe"), 0);
  EXPECT_EQ(StoredTarget(L"C:\\Prog\\copy.exe"), L"<no link>");
  EXPECT_EQ(Read(L"C:\\Prog\\copy.exe"), "bin tool");
  int warnings = 0;
  for (const auto& call : log::testing::calls_snapshot()) warnings += call.level == log::level::warning;
  EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace plx::repository
