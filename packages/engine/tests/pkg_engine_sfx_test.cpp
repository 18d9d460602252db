// The self-extracting copy from a folder holding a release, with no server to ask (any request fails the
// test): part files, packages, product and definition files in the setup folder, every part installed; a
// damaged part file removed again and, without an installed product, the setup folder with it; and the
// clean-up of superseded packages and part files.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "packages/engine/tests/engine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik::testing {
namespace {

// Fixture that builds both releases once in SetUp and keeps them as bytes in memory, so that a
// test can lay out the folder again after a copy has emptied it.
class SfxCopy : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    repo::release_spec program;
    // A part gives two files, both numbered in hex: the part file from the second and third
    // arguments, the package from the last two. The program part below thus becomes
    // part-prg-12000100.vpx and program_files-21.vpx.
    program.parts.push_back(Part(L"setup", L"stp", 0x10, L"setup_files", 0x10));
    program.parts.push_back(Part(L"program", L"prg", 0x12000100, L"program_files", 0x21));
    program_files = repo::build_release(program);
    repo::release_spec definitions;
    // Both releases go into one folder, so the definitions need a product file name of their own,
    // or one product file would replace the other.
    definitions.product_file = L"prod-vps.vpx";
    definitions.parts.push_back(Part(L"vps", L"vps", 0x1700, L"vps_32", 0x1700));
    definitions_files = repo::build_release(definitions);
    WriteServerFiles(kSfx, ServersSpec());
    Put(L"C:\\Sfx\\config.ini", Bytes("[settings]\n"));
    // Present in the source folder for every test, so whether it reaches the setup folder depends
    // on the command line alone.
    Put(L"C:\\Sfx\\smbupd.def", Bytes("[mirror]\nenable=0\n"));
    engine->SetEngineState(PkgEngine::ModeSfxOnly, PkgEngine::ModeLatest, nullptr);
  }
  // The packages move out of the folder: each copy starts from the whole release.
  std::uint32_t LoadAndCopy(const bytes* damaged_vps_part = nullptr) {
    WriteRelease(kSfx, program_files);
    WriteRelease(kSfx, definitions_files);
    // Written after the release, so that it replaces the good part file of the same name.
    if (damaged_vps_part) Put(L"C:\\Sfx\\part-vps-1700.vpx", *damaged_vps_part);
    PartRequest request;
    request.programProduct = 2;
    request.vpsProduct = 2;
    request.partTypes = {L"setup", L"program", L"vps"};
    std::wstring reason;
    // The result is not passed on: callers judge the copy, and the damaged part must be reported
    // by SfxCopyVPXs itself.
    engine->LoadLatestProdAndParts(request, false, reason);
    return engine->SfxCopyVPXs({});
  }
  std::vector<repo::built_file> program_files;
  std::vector<repo::built_file> definitions_files;
};

TEST_F(SfxCopy, TheReleaseOfTheFolderLandsInTheSetupFolderWithEveryPartInstalled) {
  const struct {
    const char* name;
    bool smbupd;
  } cases[] = {{"without the option smbupd", false}, {"with it", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The setup folder survives from case to case; without this a file copied by an earlier case
    // could pass for one copied now.
    DeleteFileW(L"C:\\Setup\\smbupd.def");
    state->ParseCommandLine(c.smbupd ? L"mervik.exe /smbupd" : L"mervik.exe");
    ASSERT_EQ(LoadAndCopy(), 0u) << Lines();
    for (const wchar_t* name :
         {L"part-stp-10.vpx", L"part-prg-12000100.vpx", L"part-vps-1700.vpx", L"prod-pgm.vpx", L"prod-vps.vpx",
          L"servers.def", L"servers.def.vpx", L"config.ini", L"setup_files-10.vpx", L"program_files-21.vpx",
          L"vps_32-1700.vpx"}) {
      EXPECT_TRUE(Exists(std::wstring(kSetup) + L"\\" + name)) << platform::to_utf8(name);
    }
    // The source folder has no config.def, and the copy above still returned 0: a missing one is
    // no failure.
    EXPECT_FALSE(Exists(L"C:\\Setup\\config.def"));
    EXPECT_EQ(Exists(L"C:\\Setup\\smbupd.def"), c.smbupd);
    // The installed version must have reached the host through the callbacks, and the part must
    // name the setup folder, where its files now lie.
    for (const wchar_t* type : {L"setup", L"program", L"vps"}) {
      EXPECT_EQ(callbacks.stored_installed[type].version, engine->GetPart(type)->latest.version);
      EXPECT_EQ(engine->GetPart(type)->folder, kSetup);
    }
    EXPECT_EQ(engine->mode, PkgEngine::ModeSfxOnly);
  }
}

// A signed file is copied as its check read it: one swapped right after the check still lands as checked.
TEST_F(SfxCopy, TheCopyOfASignedFileIsTheContentItsCheckRead) {
  // The steps of LoadAndCopy are spelled out because the swap has to be armed after the load and
  // before the copy, so that it fires on the check made by the copy.
  WriteRelease(kSfx, program_files);
  WriteRelease(kSfx, definitions_files);
  PartRequest request;
  request.programProduct = 2;
  request.vpsProduct = 2;
  request.partTypes = {L"setup", L"program", L"vps"};
  std::wstring reason;
  ASSERT_EQ(engine->LoadLatestProdAndParts(request, false, reason), 0u) << Lines();
  SwapAfterCheck swap(L"C:\\Sfx\\part-vps-1700.vpx", [&] {
    // The replacement is itself a properly signed part file. A copy that read the file a second
    // time would therefore still find a valid signature, and only the comparison of the bytes
    // below can tell the two apart.
    Put(L"C:\\Sfx\\part-vps-1700.vpx", Built(program_files, L"part-prg-12000100.vpx").bytes);
    return true;
  });
  ASSERT_EQ(engine->SfxCopyVPXs({}), 0u) << Lines();
  // Without this the comparison below would also pass if the swap had never happened.
  EXPECT_TRUE(swap.swapped());
  EXPECT_EQ(Content(L"C:\\Setup\\part-vps-1700.vpx"), Built(definitions_files, L"part-vps-1700.vpx").bytes);
}

TEST_F(SfxCopy, ADamagedPartFileFailsTheCopyAndIsRemoved) {
  const struct {
    const char* name;
    bool installed;
  } cases[] = {{"an installed product keeps its setup folder", true},
               {"a first installation leaves no setup folder", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bytes part = Built(definitions_files, L"part-vps-1700.vpx").bytes;
    // One flipped bit leaves name and size as they were, so only the signature check can notice
    // the damage.
    part[part.size() / 2] ^= 0x01;
    state->product_installed = c.installed;
    EXPECT_EQ(LoadAndCopy(&part), kPkgInvalidSignature) << Lines();
    EXPECT_FALSE(Exists(L"C:\\Setup\\part-vps-1700.vpx"));
    // At least one, not exactly one: the recording is not restarted between the cases, so the
    // second case also counts the line of the first.
    EXPECT_GE(Logged(L"CopyPackage: 'C:\\Sfx\\part-vps-1700.vpx' -> 'C:\\Setup\\part-vps-1700.vpx', DSA_VerifyFile has "
                     L"failed."),
              1);
    EXPECT_EQ(Exists(kSetup), c.installed);
    if (!c.installed) {
      // The failed first installation took the folder away; it is put back so that the next user
      // of the fixture finds it.
      ASSERT_TRUE(CreateDirectoryW(kSetup, nullptr));
    }
  }
}

TEST_F(SfxCopy, CopiesOnlyWhatIsPresentWhenAskedSo) {
  // The last argument makes a missing source acceptable: config.def is absent, so true gives 0 and
  // creates nothing, while false gives kPkgCopyFailed. With config.ini, which SetUp wrote, the
  // same flag does not hold back the copy.
  EXPECT_EQ(engine->CopyPackage(L"config.def", false, true), 0u);
  EXPECT_FALSE(Exists(L"C:\\Setup\\config.def"));
  EXPECT_EQ(engine->CopyPackage(L"config.def", false, false), kPkgCopyFailed);
  EXPECT_EQ(engine->CopyPackage(L"config.ini", false, true), 0u);
  EXPECT_TRUE(Exists(L"C:\\Setup\\config.ini"));
}

class ObsoleteFiles : public EngineTest {
 protected:
  // Which of `present` are left after the clean-up of the requested part types.
  std::set<std::wstring> Left(const std::vector<std::wstring>& present, const std::set<std::wstring>& types) {
    // One byte of content is enough, as the clean-up is expected to decide by the file names, not
    // by valid packages.
    for (const std::wstring& name : present) Put(std::wstring(kSetup) + L"\\" + name, Bytes("x"));
    PartRequest request;
    request.partTypes = types;
    EXPECT_EQ(engine->DeleteObsoleteFiles(request), 0u);
    std::set<std::wstring> left;
    for (const std::wstring& name : present) {
      if (Exists(std::wstring(kSetup) + L"\\" + name)) left.insert(name);
      // Survivors are removed too, so a test can call this repeatedly and each call starts with
      // exactly the files it lists.
      DeleteFileW((std::wstring(kSetup) + L"\\" + name).c_str());
    }
    return left;
  }
};

TEST_F(ObsoleteFiles, TheLatestSideKeepsTheInstalledVersionAndRemovesOnlyOlderOnes) {
  engine->SetEngineState(PkgEngine::ModeUpdate, PkgEngine::ModeLatest, nullptr);
  engine->FindOrCreatePart(L"vps")->latest_packages = {L"defs"};
  PackageInfo* defs = engine->FindOrCreatePackage(L"defs");
  defs->current = 1;
  defs->latest = {L"defs", {{0x1A, 1}}, {}};
  defs->installed = {L"defs", {{0x15, 1}}, {}};
  // Versions in the names are hex. 15 is the installed version and stays although it is older than
  // the latest, 1a; 19 is older and not installed, so it goes; 1a is the latest itself and 1b is
  // newer, so both stay.
  EXPECT_EQ(Left({L"defs-15.vpx", L"defs-19.vpx", L"defs-1a.vpx", L"defs-1b.vpx"}, {L"vps"}),
            (std::set<std::wstring>{L"defs-15.vpx", L"defs-1a.vpx", L"defs-1b.vpx"}));
}

TEST_F(ObsoleteFiles, ProgramsBefore10Point4CompareTheirPartFilesByTheBuild) {
  engine->SetEngineState(PkgEngine::ModeUpdate, PkgEngine::ModeInstalled, nullptr);
  PartInfo* program = engine->FindOrCreatePart(L"program");
  // The middle of the part file names: "prg" matches part-prg-*.vpx.
  program->installed.name = L"prg";
  const std::vector<std::wstring> present = {L"part-prg-0.vpx", L"part-prg-1.vpx", L"part-prg-a030001.vpx",
                                             L"part-prg-a040001.vpx", L"part-prg-a050000.vpx"};
  // A file goes when its number is below the bound. For 0x0A030001 the bound is the low half, 1,
  // so only part-prg-0 goes, and a030001 stays as a far larger number. For 0x0A040001 the bound is
  // the whole value, so 0, 1 and a030001 go, while a040001 equals it and stays.
  const struct {
    const char* name;
    std::uint32_t installed;
    std::set<std::wstring> left;
  } cases[] = {
      {"10.3.1 by its build 1", 0x0A030001,
       {L"part-prg-1.vpx", L"part-prg-a030001.vpx", L"part-prg-a040001.vpx", L"part-prg-a050000.vpx"}},
      {"10.4.1 by the whole version", 0x0A040001, {L"part-prg-a040001.vpx", L"part-prg-a050000.vpx"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    program->installed.version = c.installed;
    EXPECT_EQ(Left(present, {L"program"}), c.left);
  }
}

}  // namespace
}  // namespace plx::mervik::testing
