// A whole release: the program's and the definitions' product descriptions with their parts, the definition
// files beside them in the tree and in the container, and `repo unpack` of the container into the folder a
// silent self-extracting start reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/helpers/file_content.h"
#include "base/signing/signature_check.h"
#include "base/signing/verified_file.h"
#include "base/ini/ini_file.h"
#include "packages/descriptions/pkg_product.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"
#include "tools/repo/release_builder.h"
#include "tools/sign/host_files.h"
#include "tools/sign/tests/run_tool.h"

namespace {

using namespace plx;

class ReleaseTree : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    ::setenv("DORAD_MACHINE_ROOT", machine().root().c_str(), 1);
    src_ = machine().root() / "src";
    std::filesystem::create_directories(src_);
    std::ofstream(src_ / "a.txt", std::ios::binary) << "a";
    // The parts before the product line go to the default prod-pgm.vpx, those after it to
    // prod-vps.vpx. The Edition line returns to the Mervik section after Components was opened,
    // and the value "x=y" holds an equals sign of its own; both are checked in the written files.
    Spec("part setup stp 0x13030001\npackage setup_files 1\nfile a.txt\n"
         "part program prg 0x13030001\npackage program_files 1\nfile a.txt\n"
         "product prod-vps.vpx\n"
         "part vps vps 0x1700\npackage vps_files 1\nfile a.txt\n"
         "part vusk2 vusk2 0x10\npackage vusk2_files 1\nfile a.txt\n"
         "servers\n"
         "config config.def Mervik CancelableInstall=0\nconfig config.def Components qis_a=1\n"
         "config config.def Mervik Edition=12\nconfig config.ini Settings Mode=x=y\n");
  }
  // Replaces the whole description. The temporary stream closes with the statement, so the tool
  // started next reads the complete text.
  void Spec(const std::string& text) { std::ofstream(src_ / "release.txt") << text; }
  static tools_test::run_result Repo(const std::string& arguments) { return tools_test::run_tool("repo", arguments); }
  // The single quotes keep the backslash of C:\release intact on the command line. `options` is
  // appended as it stands, so a test can end it with an option that lacks its value.
  std::string Build(const std::string& options) {
    return "build '" + (src_ / "release.txt").string() + "' 'C:\\release' " + options;
  }
  static std::string Text(const std::wstring& path) {
    const auto bytes = files::get_file_content(path);
    return {bytes.begin(), bytes.end()};
  }

  std::filesystem::path src_;
};

TEST_F(ReleaseTree, BothProductsAndTheDefinitionFilesUnpackFromTheContainer) {
  const std::string url = "https://127.0.0.1:4443/repo";
  const auto built = Repo(Build("--container --servers " + url));
  ASSERT_EQ(built.exit_code, 0) << built.output;
  const auto unpacked = Repo("unpack 'C:\\release\\setup.exe' 'C:\\Sfx'");
  ASSERT_EQ(unpacked.exit_code, 0) << unpacked.output;

  // Each product lists its own parts only.
  struct Row {
    const wchar_t* file;
    std::vector<std::wstring> parts;
  };
  // The expected lists are in name order: the description declares setup before program, yet
  // program comes first. Reading both folders shows that the extracted descriptions load as well
  // as the built ones.
  for (const Row& row : {Row{L"prod-pgm.vpx", {L"program", L"setup"}}, Row{L"prod-vps.vpx", {L"vps", L"vusk2"}}}) {
    for (const wchar_t* folder : {L"C:\\release\\", L"C:\\Sfx\\"}) {
      SCOPED_TRACE(platform::to_utf8(std::wstring(folder) + row.file));
      mervik::PkgProduct product;
      ASSERT_EQ(product.Load(std::wstring(folder) + row.file), 0u);
      std::vector<std::wstring> parts;
      for (const auto& [type, records] : product.parts) parts.push_back(type);
      EXPECT_EQ(parts, row.parts);
    }
  }
  // Every file of the tree is in the extraction folder with the tree's bytes.
  std::vector<std::string> tree;
  // setup.exe is left out because it is the container itself and not one of the files packed in
  // it.
  for (const auto& entry : std::filesystem::directory_iterator(machine().host_c("release"))) {
    if (entry.path().filename() != "setup.exe") tree.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(tree.size(), 15u) << "4 packages, 4 parts, 2 products, 3 server files, config.def and config.ini";
  for (const std::string& name : tree) {
    EXPECT_EQ(sign::read_all(machine().host_c("Sfx/" + name).string()),
              sign::read_all(machine().host_c("release/" + name).string()))
        << name;
    // The unpack command prints one name a line, so the newline keeps a name from matching as the
    // beginning of a longer one, such as servers.def in servers.def.vpx.
    EXPECT_NE(unpacked.output.find(name + "\n"), std::string::npos) << name;
  }
  // servers.def passes the engine's check and names the server for both classes, with no remote
  // configuration and no statistics servers.
  std::vector<std::uint8_t> servers;
  // The content is taken through the verifying reader, so the values checked below come from bytes
  // that passed the signature check.
  ASSERT_EQ(root::ReadVerifiedFile(L"C:\\Sfx\\servers.def", nullptr, 2, servers), 0u);
  ini::ini_file definitions;
  ASSERT_TRUE(definitions.load_from_buffer(servers));
  // Without --corvil the key is still written, with the word "none" as its value.
  EXPECT_EQ(definitions.find_section(L"servers").get_string(L"CorvilUrl", L""), L"none");
  EXPECT_EQ(definitions.find_section(L"server0").get_string(L"urlpgm", L""), platform::from_utf8(url));
  EXPECT_EQ(definitions.find_section(L"server0").get_string(L"urlvps18", L""), platform::from_utf8(url));
  for (const wchar_t* stats : {L"stats2", L"stats10"}) {
    // The default "-" differs from an empty string, so the check tells a missing key from one that
    // is present but empty.
    EXPECT_EQ(definitions.find_section(L"server0").get_string(stats, L"-"), L"-");
  }
  EXPECT_TRUE(root::DSA_FileVerifyWithSigCompare(L"C:\\Sfx\\servers.def.vpx", nullptr, nullptr, 2, nullptr, nullptr,
                                                 nullptr));
  // The configuration files keep their sections in first-seen order and a value's own "=".
  EXPECT_EQ(Text(L"C:\\Sfx\\config.def"),
            "[Mervik]\r\nCancelableInstall=0\r\nEdition=12\r\n[Components]\r\nqis_a=1\r\n");
  // The split is made at the first equals sign: key Mode, value x=y.
  EXPECT_EQ(Text(L"C:\\Sfx\\config.ini"), "[Settings]\r\nMode=x=y\r\n");
}

TEST_F(ReleaseTree, CorvilNamesTheRemoteConfigurationHostInTheSignedServersDef) {
  // With --corvil the given host replaces the "none" of a build without it.
  const auto built = Repo(Build("--servers https://127.0.0.1:1/ --corvil corvil.dorad.test"));
  ASSERT_EQ(built.exit_code, 0) << built.output;
  std::vector<std::uint8_t> servers;
  ASSERT_EQ(root::ReadVerifiedFile(L"C:\\release\\servers.def", nullptr, 2, servers), 0u);
  ini::ini_file definitions;
  ASSERT_TRUE(definitions.load_from_buffer(servers));
  EXPECT_EQ(definitions.find_section(L"servers").get_string(L"CorvilUrl", L""), L"corvil.dorad.test");
  // The option is the last word here, so there is nothing left to take as its host.
  EXPECT_NE(Repo(Build("--servers https://127.0.0.1:1/ --corvil")).exit_code, 0) << "--corvil needs its host";
}

TEST_F(ReleaseTree, StatsNamesTheStatisticsServersOfEveryServerInTheSignedServersDef) {
  // Two --servers options make the sections server0 and server1, while the single --stats must
  // reach both.
  const auto built = Repo(Build("--servers http://127.0.0.1:1/ --servers http://127.0.0.1:2/ --stats http://127.0.0.1:3"));
  ASSERT_EQ(built.exit_code, 0) << built.output;
  std::vector<std::uint8_t> servers;
  ASSERT_EQ(root::ReadVerifiedFile(L"C:\\release\\servers.def", nullptr, 2, servers), 0u);
  ini::ini_file definitions;
  ASSERT_TRUE(definitions.load_from_buffer(servers));
  for (const wchar_t* section : {L"server0", L"server1"}) {
    EXPECT_EQ(definitions.find_section(section).get_string(L"stats2", L""), L"http://127.0.0.1:3/stats2");
    EXPECT_EQ(definitions.find_section(section).get_string(L"stats10", L""), L"http://127.0.0.1:3/stats10");
  }
  EXPECT_NE(Repo(Build("--servers http://127.0.0.1:1/ --stats")).exit_code, 0) << "--stats needs its URL";
}

TEST_F(ReleaseTree, AContainerThatFailsItsSignatureUnpacksNothing) {
  ASSERT_EQ(Repo(Build("--container --servers https://127.0.0.1:1/")).exit_code, 0);
  const auto path = machine().host_c("release/setup.exe");
  auto bytes = sign::read_all(path.string());
  // One changed bit in the middle of the file is enough; the length stays the same, so the refusal
  // cannot come from a size check.
  bytes[bytes.size() / 2] ^= 0x01;
  sign::write_all(path.string(), bytes);
  const auto unpacked = Repo("unpack 'C:\\release\\setup.exe' 'C:\\Sfx'");
  EXPECT_NE(unpacked.exit_code, 0);
  EXPECT_NE(unpacked.output.find("invalid sfx signature"), std::string::npos) << unpacked.output;
  // The target folder must not even exist, which shows that the signature is checked before
  // anything is written.
  EXPECT_FALSE(std::filesystem::exists(machine().host_c("Sfx")));
}

// A package a later release takes over from an earlier one keeps its bytes, so the signature its part records
// is the one the installed copy carries.
TEST_F(ReleaseTree, AReusedPackageKeepsItsBytesAndItsRecordedSignature) {
  Spec("part program prg 1\npackage program_files 1\nfile a.txt\n");
  ASSERT_EQ(Repo(Build("")).exit_code, 0);
  // Moving the first release aside lets the second build write to the same C:\release without
  // touching the package it takes over.
  std::filesystem::rename(machine().host_c("release"), machine().host_c("v1"));
  // The part goes up to version 2 while the package stays at 1, the version of the file named by
  // reuse.
  Spec("part program prg 2\npackage program_files 1\nreuse " + machine().host_c("v1/program_files-1.vpx").string() +
       "\n");
  ASSERT_EQ(Repo(Build("")).exit_code, 0);
  EXPECT_EQ(sign::read_all(machine().host_c("release/program_files-1.vpx").string()),
            sign::read_all(machine().host_c("v1/program_files-1.vpx").string()));
  // EXPECT is used because a lambda that returns a value cannot hold an ASSERT, which returns
  // nothing. If Load fails, at() may throw for the missing package.
  const auto signature = [](const std::wstring& part) {
    mervik::PkgPart loaded;
    EXPECT_EQ(loaded.Load(part.c_str()), 0u);
    return loaded.packages.at(L"program_files").signature;
  };
  // The two part files differ in version and name, yet must record the same signature for the
  // shared package.
  EXPECT_EQ(signature(L"C:\\release\\part-prg-2.vpx"), signature(L"C:\\v1\\part-prg-1.vpx"));
  // A file that is no package cannot be taken over.
  Spec("part program prg 2\npackage program_files 1\nreuse a.txt\n");
  const auto refused = Repo(Build(""));
  // The tool must end with its own error code and message, and not build a release around a file
  // of another format.
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.output.find("not a package file"), std::string::npos) << refused.output;
}

TEST_F(ReleaseTree, DescriptionsAndCommandLinesThatCannotBeBuiltAreRefused) {
  struct Row {
    const char* name;
    std::string spec;
    std::string arguments;  // after the spec and output
    std::string message;
  };
  const std::string part = "part program prg 1\npackage program_files 1\nfile a.txt\n";
  // The first three rows damage the description and the last two damage the command line, with the
  // description left valid.
  const Row rows[] = {
      {"servers without a URL", part + "servers\n", "", "servers: no URL"},
      {"config of another file", part + "config setup.ini S k=v\n", "", "line 4: config"},
      {"config without a value", part + "config config.def S k\n", "", "line 4: config"},
      {"an unknown option", part, "--mirror x", "usage: repo build"},
      {"--servers without its URL", part, "--servers", "usage: repo build"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Spec(row.spec);
    const auto result = Repo(Build(row.arguments));
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.output.find(row.message), std::string::npos) << result.output;
    // No row may leave a product description behind. This holds only because the first successful
    // build of this test comes after the loop.
    EXPECT_FALSE(std::filesystem::exists(machine().host_c("release/prod-pgm.vpx")));
  }
  // A host folder is not where the engine would read an extraction folder.
  ASSERT_EQ(Repo(Build("--container")).exit_code, 0);
  // The container is valid here, so the host path as the target is what is refused.
  EXPECT_EQ(Repo("unpack 'C:\\release\\setup.exe' '" + (src_ / "out").string() + "'").exit_code, 2);
  // One product alone still reads as before, and a second one does not.
  Spec(part);
  // parse_release handles a description with one product. The repo tool accepts two, as the
  // fixture's own description shows, but this function must throw for them instead of dropping
  // one.
  EXPECT_NO_THROW(repo::parse_release(src_ / "release.txt"));
  Spec(part + "product prod-vps.vpx\npart vps vps 1\n");
  EXPECT_THROW(repo::parse_release(src_ / "release.txt"), std::runtime_error);
}

}  // namespace
