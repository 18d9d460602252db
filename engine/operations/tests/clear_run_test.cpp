// The clear run: the install actions of the removal-tool groups (whole names, any letter case) run in order
// around the commit at 2000, then the whole product is uninstalled; and the check of the folder it removes,
// which refuses a system folder, a drive root or a relative path with 0xA003 before anything is touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_content.h"
#include "base/files/operations/file_operations.h"
#include "engine/operations/process_helpers.h"
#include "engine/operations/tests/extraction_fixture.h"
#include "engine/operations/tests/operation_doubles.h"
#include "engine/operations/tests/product_run_fixture.h"
#include "packages/engine/shutdown_blocker.h"
#include "system/registry/registry_functions.h"
#include "offers/local_storage.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

class RemovableProgramFolder : public plx::testing::machine_test {};

TEST_F(RemovableProgramFolder, OnlyAProductsOwnFolder) {
  struct Row {
    const wchar_t* folder;
    bool removable;
  };
  const Row rows[] = {
      {L"C:\\Program Files\\Dorad Software\\Dorad", true},
      {L"C:\\Program Files\\Dorad Software\\Dorad\\", true},
      {L"D:\\Apps\\Dorad", true},
      {L"\\\\server\\share\\Dorad", true},
      {L"", false},
      {L"Dorad", false},
      {L"\\Program Files\\Dorad", false},
      {L"C:Dorad", false},
      {L"C:", false},
      {L"C:\\", false},
      {L"c:\\\\", false},
      {L"C:\\Windows", false},
      {L"c:\\windows\\", false},
      {L"C:\\Windows\\System32", false},
      {L"C:\\Program Files", false},
      {L"C:\\PROGRAM FILES (X86)\\", false},
      {L"\\\\server\\share", false},
      {L"\\\\server", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(IsRemovableProgramFolder(row.folder), row.removable) << platform::to_utf8(row.folder);
  }
}

// Records, when it runs, whether the tool that the first of them stages is in place yet.
class ToolProbe final : public repository::ActionGeneric {
 public:
  ToolProbe(std::uint32_t order, std::vector<std::string>& record, bool stage) : record_(record), stage_(stage) {
    mOrder = order;
  }
  const wchar_t* GetName() override { return L"tool-probe"; }
  void Load(pugi::xml_node, repository::ActionContext&) override {}
  void Save(pugi::xml_node) override {}
  bool IsEqual(std::shared_ptr<repository::IAction>, repository::ActionContext&) override { return false; }
  std::int32_t Execute(repository::ActionContext& context) override {
    if (stage_) {
      files::set_file_content(L"C:\\tool.tmp", "t", 1, files::content_create_always);
      context.mTransaction.AddFile(L"C:\\tool.tmp", kTool, repository::ImmediatelyOnly, 2, false);
    }
    record_.push_back(std::to_string(mOrder) + (files::file_exists(kTool) ? " after" : " before"));
    return 0;
  }
  static constexpr const wchar_t* kTool = L"C:\\remover.txt";

 private:
  std::vector<std::string>& record_;
  bool stage_;
};

using testing::Never;

// Blocks no shutdown: the tests have no engine library.
class ClearProcess : public MervikProcess {
 protected:
  std::unique_ptr<ShutdownBlockReason> BlockShutdown(std::int32_t, std::uint16_t) override { return nullptr; }
};

class ClearRun : public testing::ExtractionRun<ClearProcess> {
 protected:
  // A group of the program part whose one file installs with the probes of `orders`.
  void Group(const std::wstring& name, std::vector<std::pair<std::uint32_t, bool>> orders, bool never = false) {
    GroupDefinition group;
    group.name = name;
    if (never) group.condition = std::make_shared<Never>();
    FileDefinition& file = group.files[L"%ROPATH%\\" + name + L".dat"];
    for (const auto& [order, stage] : orders) file.actions()[L"install"].push_back(std::make_shared<ToolProbe>(order, probes_, stage));
    process().group_definitions()->partGroups[L"program"][name] = group;
  }
  std::vector<std::string> probes_;
};

TEST_F(ClearRun, TheToolGroupsRunAroundTheCommitThenTheProductIsRemoved) {
  state().edition = 1;
  state().operation = 2;
  ASSERT_TRUE(files::create_directories(testing::kProgramFolder));
  const std::string key = "<root-key>HKEY_LOCAL_MACHINE</root-key><key>SOFTWARE\\Acme\\Shield</key>";
  install_part_actions_ = "<registry-set-value order='60'>" + key +
                          "<name>Path</name><value-string>%ROPATH%</value-string></registry-set-value>";
  uninstall_part_actions_ = "<registry-delete-key order='1'>" + key + "</registry-delete-key>"
                            "<delete-path order='90'><path>%ROPATH%</path></delete-path>"
                            "<commit-extracted-files order='99'><important>true</important></commit-extracted-files>";
  Build();
  ASSERT_EQ(RunInstallScript({L"Main", L"Plain"}), 0u);
  for (const auto& [part, group] : {std::pair{"setup", "SetupCore"}, std::pair{"vps", "VpsCore"}}) {
    ASSERT_EQ(testing::LoadOneGroupPart(process(), part, group), 0);
  }
  state().product_installed = true;
  for (const testing::ReleaseFile& f : files_) ASSERT_TRUE(files::file_exists(Destination(f))) << f.name;

  Group(L"QIS_GEN_TOOLS", {{1000, true}, {2500, false}});
  Group(L"qis_gen_tools_x64", {{2000, false}, {1500, false}});
  Group(L"qis_gen_tools_extra", {{100, false}});
  Group(L"qis_gen_xalremover", {{200, false}}, true);
  LocalStorage& storage = *process().local_storage();
  storage.program_folder = testing::kProgramFolder;
  storage.data_folder = L"C:\\Data";
  storage.edition = 1;

  EXPECT_EQ(process().SgwSfxClear(&storage, nullptr), 3);
  EXPECT_EQ(process().error_code(), 0u);
  EXPECT_EQ(probes_, (std::vector<std::string>{"1000 before", "1500 before", "2000 before", "2500 after"}));
  EXPECT_EQ(Logged("Sfx clear has started."), 1u);
  EXPECT_EQ(Logged("Product uninstallation has started."), 1u);
  for (const testing::ReleaseFile& f : files_) EXPECT_FALSE(files::file_exists(Destination(f))) << f.name;
  EXPECT_FALSE(files::directory_exists(testing::kProgramFolder));
  std::wstring value;
  EXPECT_FALSE(registry::get_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Acme\\Shield", L"Path", value));
  EXPECT_FALSE(storage.result_failed);
  EXPECT_EQ(storage.result_kind, 3) << "removing an installed product needs a restart";
}

class ClearRefusal : public testing::OperationsRun<ClearProcess> {};

TEST_F(ClearRefusal, ADriveRootAsProgramFolderIsRefusedAndNothingIsRemoved) {
  const std::filesystem::path kept = machine().host_c("Program Files/Dorad Software/Dorad/keep.txt");
  std::filesystem::create_directories(kept.parent_path());
  std::ofstream(kept) << "kept";
  LocalStorage& storage = *process().local_storage();
  storage.program_folder = L"C:\\";
  storage.data_folder = L"C:\\ProgramData";
  EXPECT_EQ(process().SgwSfxClear(&storage, nullptr), 4);
  EXPECT_EQ(process().error_code(), 0xA003u);
  EXPECT_TRUE(storage.result_failed);
  EXPECT_TRUE(std::filesystem::exists(kept));
  EXPECT_TRUE(std::filesystem::exists(machine().host_c("Windows/System32")));
  EXPECT_EQ(Logged("Product uninstallation has started."), 0u);
}

}  // namespace
}  // namespace plx::mervik
