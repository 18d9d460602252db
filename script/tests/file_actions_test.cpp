#include <gtest/gtest.h>

#include "base/files/paths/volume_paths.h"
#include "script/actions/files/file_actions.h"
#include "script/tests/action_fixture.h"
#include "script/tests/transaction_files.h"
#include "system/processes/security/file_security.h"
#include "tests/support/dacl_bytes.h"
#include "tests/support/junctions.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::repository {
namespace {

using testing::LoadAction;
using testing::Logged;
using testing::Read;
using testing::Write;

class FileActions : public testing::ActionTest {
 protected:
  std::int32_t Run(const std::string& xml) {
    action = LoadAction(xml, Context());
    return action->Execute(Context());
  }
  // The staged deletions, in staging order.
  std::vector<std::wstring> Staged() const {
    std::vector<std::wstring> out;
    for (const TransactionEntry& entry : owned->mTransaction.entries()) {
      EXPECT_TRUE(entry.destination.empty());
      out.push_back(entry.source);
    }
    return out;
  }
  static void Folders(std::initializer_list<const wchar_t*> paths) {
    for (const wchar_t* path : paths) ASSERT_TRUE(CreateDirectoryW(path, nullptr)) << strings::to_narrow_utf8(path);
  }
  std::shared_ptr<IAction> action;
};

TEST_F(FileActions, DeletePathStagesTreesAndPatterns) {
  EXPECT_EQ(Run("<delete-path><path>C:\\Nowhere\\*.x</path></delete-path>"), 0);
  EXPECT_EQ(Run("<delete-path><path>C:\\Nowhere</path></delete-path>"), 0);
  EXPECT_TRUE(Staged().empty());

  Folders({L"C:\\Data", L"C:\\Data\\old.log", L"C:\\Data\\old.log\\in", L"C:\\Target"});
  Write(L"C:\\Data\\a.log", "a");
  Write(L"C:\\Data\\b.txt", "b");
  Write(L"C:\\Data\\old.log\\in\\x", "x");
  Write(L"C:\\Target\\keep", "k");
  EXPECT_EQ(Run("<delete-path><path>C:\\Data\\*.log</path><cleanup-directories>true</cleanup-directories></delete-path>"), 0);
  std::vector<std::wstring> staged = Staged();
  std::sort(staged.begin(), staged.end());
  EXPECT_EQ(staged, (std::vector<std::wstring>{L"C:\\Data\\a.log", L"C:\\Data\\old.log", L"C:\\Data\\old.log\\in",
                                                L"C:\\Data\\old.log\\in\\x"}));
  // Children before their folder.
  const std::vector<std::wstring> order = Staged();
  const auto at = [&](const wchar_t* p) { return std::find(order.begin(), order.end(), p) - order.begin(); };
  EXPECT_LT(at(L"C:\\Data\\old.log\\in\\x"), at(L"C:\\Data\\old.log\\in"));
  EXPECT_LT(at(L"C:\\Data\\old.log\\in"), at(L"C:\\Data\\old.log"));

  Context().mTransaction = FileTransaction();
  ASSERT_TRUE(plx::testing::make_junction(L"C:\\Data\\link", L"C:\\Target"));
  EXPECT_EQ(Run("<delete-path><path>%DIR%</path></delete-path>"), 0);
  EXPECT_TRUE(Staged().empty());
  Context().mSymbols.SetSymbol(L"%DIR%", L"C:\\Data", kSymbolPath);
  EXPECT_EQ(Run("<delete-path><path>%DIR%</path></delete-path>"), 0);
  staged = Staged();
  EXPECT_EQ(staged.back(), L"C:\\Data");
  EXPECT_NE(std::find(staged.begin(), staged.end(), L"C:\\Data\\link"), staged.end());
  for (const std::wstring& path : staged) EXPECT_EQ(path.find(L"Target"), std::wstring::npos) << path;

  Context().mTransaction.Commit();
  EXPECT_FALSE(testing::Exists(L"C:\\Data"));
  EXPECT_EQ(Read(L"C:\\Target\\keep"), "k");
}

TEST_F(FileActions, CleanupDirectoriesStagesTheEmptyParents) {
  Folders({L"C:\\A", L"C:\\A\\B", L"C:\\A\\B\\C"});
  Write(L"C:\\A\\B\\C\\file.txt", "f");
  EXPECT_EQ(Run("<delete-path><path>C:\\A\\B\\C\\file.txt</path></delete-path>"), 0);
  EXPECT_EQ(Staged(), (std::vector<std::wstring>{L"C:\\A\\B\\C\\file.txt"}));

  Context().mTransaction = FileTransaction();
  EXPECT_EQ(Run("<delete-path><path>C:\\A\\B\\C\\file.txt</path><cleanup-directories>1</cleanup-directories></delete-path>"), 0);
  EXPECT_EQ(Staged(), (std::vector<std::wstring>{L"C:\\A\\B\\C\\file.txt", L"C:\\A\\B\\C", L"C:\\A\\B", L"C:\\A"}));
  Context().mTransaction.Commit();
  EXPECT_FALSE(testing::Exists(L"C:\\A"));

  // A link on the way up ends the clean-up there.
  Folders({L"C:\\P", L"C:\\Q", L"C:\\Q\\R"});
  ASSERT_TRUE(plx::testing::make_junction(L"C:\\P\\J", L"C:\\Q"));
  Context().mTransaction = FileTransaction();
  EXPECT_EQ(Run("<delete-path><path>C:\\P\\J\\R</path><cleanup-directories>true</cleanup-directories></delete-path>"), 0);
  EXPECT_EQ(Staged(), (std::vector<std::wstring>{L"C:\\P\\J\\R"}));
}

TEST_F(FileActions, CopyFileUsesTheStagedSourceAndReplacesReadOnlyFiles) {
  Folders({L"C:\\Dir", L"C:\\Out"});
  Write(L"C:\\Dir\\src.txt", "old");
  Write(L"C:\\Dir\\plxstaged.tmp", "staged");
  Context().mTransaction.AddFile(L"C:\\Dir\\plxstaged.tmp", L"C:\\Dir\\src.txt", Autodetect, log::level::info, true);

  EXPECT_EQ(Run("<copy-file><src>%DIR%\\src.txt</src><dest>C:\\Out\\now.txt</dest>"
                "<action-start-type>Immediately</action-start-type></copy-file>"),
            0);
  EXPECT_EQ(Read(L"C:\\Out\\now.txt"), "staged");
  EXPECT_FALSE(Context().mRebootNeeded);

  // Auto with a staged source: the copy takes its place at the next boot.
  EXPECT_EQ(Run("<copy-file><src>%DIR%\\src.txt</src><dest>C:\\Out\\later.txt</dest></copy-file>"), 0);
  EXPECT_FALSE(testing::Exists(L"C:\\Out\\later.txt"));
  EXPECT_TRUE(Context().mRebootNeeded);
  EXPECT_FALSE(Context().mTransaction.rebootNeeded);

  Write(L"C:\\Out\\ro.txt", "read-only");
  ASSERT_TRUE(SetFileAttributesW(L"C:\\Out\\ro.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Run("<copy-file><src>C:\\Out\\now.txt</src><dest>C:\\Out\\ro.txt</dest></copy-file>"), 0);
  EXPECT_EQ(Read(L"C:\\Out\\ro.txt"), "staged");
  EXPECT_EQ(GetFileAttributesW(L"C:\\Out\\ro.txt") & FILE_ATTRIBUTE_READONLY, 0u);

  const auto names = testing::Names(L"C:\\Out");  // now.txt, ro.txt and the copy waiting for later.txt
  EXPECT_EQ(names.size(), 3u);
  testing::StartRecording();
  EXPECT_EQ(Run("<copy-file><src>C:\\Out\\none.txt</src><dest>C:\\Out\\x.txt</dest></copy-file>"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(testing::Names(L"C:\\Out"), names);  // no temporary file left behind

  EXPECT_EQ(plx::testing::run_machine_tool("restart"), 0);
  EXPECT_EQ(Read(L"C:\\Out\\later.txt"), "staged");
}

TEST_F(FileActions, MoveFileDeletesMovesAndRequeues) {
  Folders({L"C:\\Dir", L"C:\\Dir\\sub"});
  Write(L"C:\\Dir\\gone.txt", "g");
  EXPECT_EQ(Run("<move-file><src>%DIR%\\gone.txt</src><dest></dest></move-file>"), 0);
  EXPECT_FALSE(testing::Exists(L"C:\\Dir\\gone.txt"));
  EXPECT_EQ(Run("<move-file><src>%DIR%\\sub</src><dest></dest></move-file>"), 0);
  EXPECT_FALSE(testing::Exists(L"C:\\Dir\\sub"));

  Write(L"C:\\Dir\\boot.txt", "b");
  EXPECT_EQ(Run("<move-file><src>%DIR%\\boot.txt</src><dest></dest><action-start-type>PostUpdate</action-start-type>"
                "</move-file>"),
            0);
  EXPECT_TRUE(testing::Exists(L"C:\\Dir\\boot.txt"));
  EXPECT_TRUE(Context().mRebootNeeded);

  Write(L"C:\\Dir\\src.txt", "old");
  Write(L"C:\\Dir\\plxnew.tmp", "new");
  Context().mTransaction.AddFile(L"C:\\Dir\\plxnew.tmp", L"C:\\Dir\\src.txt", Autodetect, log::level::info, true);
  EXPECT_EQ(Run("<move-file><src>%DIR%\\src.txt</src><dest>C:\\Dir\\moved.txt</dest>"
                "<action-start-type>Immediately</action-start-type></move-file>"),
            0);
  EXPECT_EQ(Read(L"C:\\Dir\\moved.txt"), "new");
  EXPECT_FALSE(testing::Exists(L"C:\\Dir\\plxnew.tmp"));

  EXPECT_EQ(Run("<move-file order='3'><src>C:\\Dir\\missing</src><dest>C:\\Dir\\m</dest></move-file>"), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(Context().mPostUpdateList.size(), 1u);
  EXPECT_EQ(Generic(*Context().mPostUpdateList[0]).mStartType, StartType::Immediately);

  EXPECT_EQ(plx::testing::run_machine_tool("restart"), 0);
  EXPECT_FALSE(testing::Exists(L"C:\\Dir\\boot.txt"));
}

TEST_F(FileActions, CreateDirectoryAppliesItsDescriptor) {
  constexpr const char* kSddl = "O:BAG:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  const auto descriptor = [](const wchar_t* path) { return plx::testing::FileDaclBytes(path); };
  const std::string wanted = plx::testing::SddlDaclBytes(strings::to_wide_utf8(kSddl).c_str());
  const std::string element = std::string("<security-descriptor>") + kSddl + "</security-descriptor>";
  EXPECT_EQ(Run("<create-directory><path>C:\\New\\Deep\\</path>" + element + "</create-directory>"), 0);
  EXPECT_EQ(descriptor(L"C:\\New\\Deep"), wanted);
  EXPECT_EQ(descriptor(L"C:\\New"), wanted);

  ASSERT_TRUE(CreateDirectoryW(L"C:\\Old", nullptr));
  const std::string before = descriptor(L"C:\\Old");
  ASSERT_NE(before, wanted);
  EXPECT_EQ(Run("<create-directory><path>C:\\Old</path></create-directory>"), 0);
  EXPECT_EQ(descriptor(L"C:\\Old"), before);
  EXPECT_EQ(Run("<create-directory><path>C:\\Old</path>" + element + "</create-directory>"), 0);
  EXPECT_EQ(descriptor(L"C:\\Old"), wanted);

  // A junction standing at the path is not followed.
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Elsewhere", nullptr));
  const std::string elsewhere = descriptor(L"C:\\Elsewhere");
  ASSERT_TRUE(plx::testing::make_junction(L"C:\\Linked", L"C:\\Elsewhere"));
  EXPECT_NE(Run("<create-directory><path>C:\\Linked</path>" + element + "</create-directory>"), 0);
  EXPECT_EQ(descriptor(L"C:\\Elsewhere"), elsewhere);

  testing::StartRecording();
  EXPECT_NE(Run("<create-directory order='1'><path>C:\\Bad</path><security-descriptor>nonsense</security-descriptor>"
                "</create-directory>"),
            0);
  EXPECT_EQ(log::testing::calls_snapshot(), std::vector<log::testing::written_call>{});
  EXPECT_FALSE(testing::Exists(L"C:\\Bad"));
  EXPECT_EQ(Run("<create-directory><path>C:\\Later</path><action-start-type>PostUpdate</action-start-type>"
                "</create-directory>"),
            0);
  EXPECT_FALSE(testing::Exists(L"C:\\Later"));
  EXPECT_EQ(Context().mPostUpdateList.size(), 1u);
}

TEST_F(FileActions, FlushVolumeBuffers) {
  EXPECT_EQ(Run("<flush-volume-buffers><path>C:\\Windows</path></flush-volume-buffers>"), 0);
  EXPECT_EQ(Logged(L"Volume 'C:\\Windows' flushed successfully.", log::level::info), 1);
  testing::StartRecording();
  const std::int32_t result = Run("<flush-volume-buffers><path>Q:\\x</path></flush-volume-buffers>");
  EXPECT_NE(result, 0);
  EXPECT_EQ(Logged(fmt::format(L"Flushing volume 'Q:\\x' failed with error 0x{:08X}!", static_cast<std::uint32_t>(result)),
                   log::level::info),
            1);
}

TEST_F(FileActions, EqualityFollowsTheLoadedTexts) {
  auto a = LoadAction("<delete-path><path>C:\\X</path></delete-path>", Context());
  EXPECT_TRUE(a->IsEqual(LoadAction("<delete-path><path>c:\\x</path></delete-path>", Context()), Context()));
  EXPECT_FALSE(a->IsEqual(
      LoadAction("<delete-path><path>C:\\X</path><cleanup-directories>false</cleanup-directories></delete-path>", Context()),
      Context()));
  auto c = LoadAction("<copy-file><src>a</src><dest>b</dest></copy-file>", Context());
  EXPECT_TRUE(c->IsEqual(LoadAction("<copy-file><src>A</src><dest>B</dest></copy-file>", Context()), Context()));
  EXPECT_FALSE(c->IsEqual(LoadAction("<move-file><src>a</src><dest>b</dest></move-file>", Context()), Context()));
  auto d = LoadAction("<create-directory><path>C:\\D</path><reset-children>no</reset-children></create-directory>", Context());
  EXPECT_EQ(testing::SavedAction(*d),
            "<create-directory><path>C:\\D</path><security-descriptor/><reset-children>false</reset-children>"
            "<action-start-type>Auto</action-start-type></create-directory>");
  EXPECT_TRUE(d->IsEqual(LoadAction("<create-directory><path>c:\\d</path></create-directory>", Context()), Context()));
}

}  // namespace
}  // namespace plx::repository
