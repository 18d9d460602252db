#include "engine/state/mervik_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/state/tests/fresh_windows.h"
#include "packages/files/file_loader.h"
#include "packages/sfx/sfx_writer.h"
#include "packages/tests/test_files.h"
#include "platform/processes/processes.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

// The state's symbols read the machine.
class MervikStateOnMachine : public plx::testing::machine_test {};

struct EditionCase {
  const wchar_t* text;
  int edition;
};

TEST_F(MervikStateOnMachine, TheEditionIsReadAsLeadingDecimalDigits) {
  const EditionCase cases[] = {{L"setup.exe", -1},
                               {L"setup.exe /edition", -1},
                               {L"setup.exe /edition:abc", -1},
                               {L"setup.exe /edition:2", 12},
                               {L"setup.exe /EDITION=3", 12},
                               {L"setup.exe /edition:14x", 14},
                               {L"setup.exe /edition:22", 22}};
  for (const EditionCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
    MervikState state;
    state.ParseCommandLine(c.text);
    EXPECT_EQ(state.edition, c.edition);
  }
}

TEST(BusinessEdition, OnlyTheFourBusinessEditionsAreBusinessEditions) {
  const struct {
    int edition;
    bool business;
  } cases[] = {{-1, false}, {0, false}, {12, false}, {13, false}, {14, true},  {15, false},
               {16, false}, {17, true},  {18, true},  {19, false}, {20, true},  {21, false}};
  for (const auto& c : cases) EXPECT_EQ(IsBusinessEdition(c.edition), c.business) << c.edition;
}

TEST_F(MervikStateOnMachine, TakesWhatThePackageEngineReadsFromTheCommandLine) {
  MervikState state;
  state.ParseCommandLine(L"C:\\s\\setup.exe /prod:av /sub_edition:pro /nodiffs /sfx /version_switch:beta x");
  EXPECT_EQ(state.product_id, L"av");
  EXPECT_EQ(state.sub_edition, L"pro");
  EXPECT_TRUE(state.no_diffs);
  EXPECT_EQ(state.version_switch, L"beta");
  EXPECT_FALSE(state.product_installed);
  EXPECT_EQ(state.sfx_reader, nullptr);
  EXPECT_TRUE(state.GetCommandLine().HasOption(L"NODIFFS"));
  EXPECT_EQ(state.GetCommandLine().arguments(), std::vector<std::wstring>{L"x"});
}

TEST_F(MervikStateOnMachine, KeepsDefaultsForEmptyAndMissingValues) {
  MervikState state;
  state.ParseCommandLine(L"setup.exe /prod /version_switch:beta");
  EXPECT_EQ(state.product_id, L"");
  EXPECT_EQ(state.edition, -1);
  EXPECT_FALSE(state.no_diffs);
  // The version switch belongs to self-extracting starts.
  EXPECT_EQ(state.version_switch, L"");
}

class MervikStateStub : public testing::fresh_windows_test {
 protected:
  void WriteContainer() {
    SfxWriterInput input;
    input.stub = {'M', 'Z', 0, 0};
    input.command_line = L"/sfx";
    SfxWriterFile file;
    file.name = L"Setup.ini";
    file.stored = {'h', 'i'};
    input.files.push_back(file);
    test::WriteFileBytes(L"C:\\setup.exe", BuildSfxContainer(input));
  }
};

class MervikStateStubX86 : public MervikStateStub {
 protected:
  // The context the engine receives from a stub that opened `path`: the engine inherits the handle, and in
  // one process a duplicate stands in for it.
  static std::wstring HandedOver(PkgReader::FileLoader& stub, const std::wstring& path) {
    const std::wstring context = stub.LoadFromPath(path);
    const HANDLE original = reinterpret_cast<HANDLE>(std::stoull(context.substr(context.find(L':') + 1)));
    HANDLE copy = nullptr;
    EXPECT_TRUE(
        DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
    return std::to_wstring(GetCurrentProcessId()) + L":" + std::to_wstring(reinterpret_cast<std::uintptr_t>(copy));
  }
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.architecture = L"x86";
    p.process_architecture = L"x86";
    return p;
  }
};

TEST_F(MervikStateStubX86, OpensTheStubsContainerFromItsHandle) {
  WriteContainer();
  PkgReader::FileLoader stub;
  MervikState state;
  state.ParseCommandLine(L"setup.exe /stub_context:" + HandedOver(stub, L"C:\\setup.exe"));
  ASSERT_NE(state.sfx_reader, nullptr);
  EXPECT_EQ(state.sfx_reader->command_line, L"/sfx");
  EXPECT_TRUE(state.sfx_reader->HasFile(L"setup.ini"));
}

TEST_F(MervikStateStubX86, DropsAContainerThatCannotBeOpened) {
  // Not a handle, and a handle to something that is not a container.
  MervikState bad_context;
  bad_context.ParseCommandLine(L"setup.exe /stub_context:1234 /prod:av");
  EXPECT_EQ(bad_context.sfx_reader, nullptr);
  EXPECT_EQ(bad_context.product_id, L"av");

  test::WriteFileBytes(L"C:\\plain.exe", {'M', 'Z', 0, 0, 1, 2, 3});
  PkgReader::FileLoader stub;
  MervikState not_a_container;
  not_a_container.ParseCommandLine(L"setup.exe /stub_context:" + HandedOver(stub, L"C:\\plain.exe"));
  EXPECT_EQ(not_a_container.sfx_reader, nullptr);
}

// Elsewhere the stub hands over a named mapping, which the engine looks for instead of a handle.
TEST_F(MervikStateStub, AMappingContextIsLookedForOnOtherPlatforms) {
  WriteContainer();
  PkgReader::FileLoader stub;
  const std::wstring handle_context = stub.LoadFromPath(L"C:\\setup.exe");
  MervikState state;
  state.ParseCommandLine(L"setup.exe /stub_context:" + handle_context);
  EXPECT_EQ(state.sfx_reader, nullptr);
}

}  // namespace
}  // namespace plx::mervik
