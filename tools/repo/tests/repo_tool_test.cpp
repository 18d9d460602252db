// Release trees built by the repository builder load through the engine's readers, and damaged ones are
// refused; the repo tool builds and dumps them from the command line.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "base/signing/signature_check.h"
#include "packages/diff/pkg_diff.h"
#include "packages/files/package_md5.h"
#include "packages/formats/package_file.h"
#include "packages/formats/packed_file.h"
#include "packages/descriptions/pkg_product.h"
#include "packages/descriptions/pkg_reader.h"
#include "packages/sfx/sfx_reader.h"
#include "tests/support/machine_fixture.h"
#include "tools/sign/tests/run_tool.h"
#include "tools/repo/release_builder.h"
#include "tools/sign/host_files.h"

namespace {

using namespace plx;

// Arguments are one command line, so paths with backslashes are put in single quotes by the
// callers.
plx::tools_test::run_result run_repo(const std::string& arguments) {
  return plx::tools_test::run_tool("repo", arguments);
}

// The fixture holds a small release with two packages in one part and a second part without
// packages. Tests rewrite or extend release.txt through spec_, and the machine root is passed to
// the tool processes by environment variable.
class RepoTool : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    ::setenv("DORAD_MACHINE_ROOT", machine().root().c_str(), 1);
    const auto src = machine().root() / "src";
    std::filesystem::create_directories(src);
    std::ofstream(src / "tool.exe", std::ios::binary) << std::string(5000, 'T');
    std::ofstream(src / "readme.txt", std::ios::binary) << "read me";
    std::ofstream(src / "install.xml", std::ios::binary) << "<script><copy/></script>";
    std::ofstream(src / "release.txt") << "# a small release\n"
                                          "forbid 0x0A000001\n"
                                          "part program pgm 0x0A030010\n"
                                          "script install.xml\n"
                                          "package core 0x21\n"
                                          "file tool.exe Bin\\Tool.exe DIFFSTD|DIFFPE2\n"
                                          "file readme.txt\n"
                                          "package extra 0x5\n"
                                          "file readme.txt\n"
                                          "part setup setup 0x0A030011\n";
    spec_ = src / "release.txt";
  }
  std::filesystem::path spec_;
};

TEST_F(RepoTool, ABuiltReleaseLoadsAndEveryFlippedByteIsRefused) {
  const auto out = machine().host_c("release");
  ASSERT_EQ(run_repo("build '" + spec_.string() + "' 'C:\\release' --container").exit_code, 0);
  mervik::PkgProduct product;
  ASSERT_EQ(product.Load(L"C:\\release\\prod-pgm.vpx"), 0u);
  EXPECT_TRUE(product.IsForbiddenVersion(0x0A000001));
  ASSERT_EQ(product.parts.count(L"program"), 1u);
  const mervik::PartRecord& pgm = *product.parts.at(L"program").begin();
  EXPECT_EQ(pgm.version, 0x0A030010u);
  // The version in the file name is lowercase hex without leading zeros: 0x0A030010 becomes
  // a030010.
  const std::wstring part_path = L"C:\\release\\part-pgm-a030010.vpx";
  int key = 0;
  std::array<BYTE, 64> found{};
  DWORD found_size = sizeof found;
  // The check runs against the signature the product recorded, so a part that is validly signed
  // but is not the one named would fail. found_size passes in the buffer's capacity.
  ASSERT_TRUE(root::DSA_FileVerifyWithSigCompare(part_path.c_str(), pgm.signature.data(), nullptr, 2, &key,
                                                 found.data(), &found_size))
      << "the part file carries the signature the product names";
  mervik::PkgPart part;
  ASSERT_EQ(part.Load(part_path.c_str()), 0u);
  // The script text is carried inside the part, byte for byte as in install.xml.
  EXPECT_EQ(std::string(part.script.begin(), part.script.end()), "<script><copy/></script>");
  ASSERT_EQ(part.packages.size(), 2u);
  const mervik::PackageRecord& core = part.packages.at(L"core");
  EXPECT_EQ(core.versions[0].version, 0x21u);

  // The package as downloaded, then unpacked in place: both forms verify, the inner one as the part names it.
  const std::wstring package = L"C:\\release\\core-21.vpx";
  // The file as published is packed, and its outer signature is not the one the part records, so
  // none is given to compare with.
  EXPECT_TRUE(root::DSA_FileVerifyWithSigCompare(package.c_str(), nullptr, nullptr, 2, nullptr, nullptr, nullptr));
  // This replaces core-21.vpx by its unpacked content, so the next check sees the inner signature
  // that the part records.
  ASSERT_EQ(mervik::UnpackPackageFile(L"C:\\release\\core-21.vpx"), 0u);
  EXPECT_TRUE(root::DSA_FileVerifyWithSigCompare(package.c_str(), core.signature.data(), nullptr, 2, nullptr,
                                                 nullptr, nullptr));
  std::vector<std::wstring> names;
  // The callback returns 0 for an entry that comes with data and 1 for one without, and the walk
  // as a whole must report 0.
  ASSERT_EQ(mervik::EnumeratePackageEntries(package,
                                            [&](const mervik::PackageEntry& e, const std::uint8_t* data) {
                                              names.push_back(e.name);
                                              return data ? 0u : 1u;
                                            }),
            0u);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Bin\\Tool.exe", L"readme.txt"}));

  // The container holds them all.
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(sign::read_all((out / "setup.exe").string()));
  // MemoryReader gets a bare pointer into the vector, so the vector must live as long as the
  // container. It is held by a shared_ptr for that, which is also handed to the container.
  mervik::PkgReader::SfxReader container(
      std::make_shared<mervik::PkgReader::MemoryReader>(bytes->data(), bytes->size()), bytes);
  container.Open();
  EXPECT_TRUE(container.HasFile(L"extra-5.vpx"));
  EXPECT_TRUE(container.HasFile(L"prod-pgm.vpx"));

  // One flipped byte anywhere in a description or a package: refused with the reader's error.
  for (const char* name : {"prod-pgm.vpx", "part-pgm-a030010.vpx", "extra-5.vpx"}) {
    SCOPED_TRACE(name);
    auto file = sign::read_all((out / name).string());
    // The first byte, the middle and a place nine bytes before the end are tried, so damage is
    // tested at the start, in the body and near the tail.
    for (const std::size_t at : {std::size_t{0}, file.size() / 2, file.size() - 9}) {
      // A fresh copy is changed for each position, which keeps exactly one byte wrong at a time.
      auto flipped = file;
      flipped[at] ^= 0x40;
      sign::write_all((out / name).string(), flipped);
      const std::wstring path = L"C:\\release\\" + std::wstring(name, name + std::strlen(name));
      // Descriptions are tested through their own loaders, which must return the same error for
      // any of the three positions. extra-5.vpx is a package and is tested through the signature
      // check instead.
      if (std::string(name).starts_with("prod")) {
        EXPECT_EQ(mervik::PkgProduct().Load(path), mervik::kErrorBadDescription) << at;
      } else if (std::string(name).starts_with("part")) {
        EXPECT_EQ(mervik::PkgPart().Load(path.c_str()), mervik::kErrorBadDescription) << at;
      } else {
        EXPECT_FALSE(root::DSA_FileVerifyWithSigCompare(path.c_str(), nullptr, nullptr, 2, nullptr, nullptr, nullptr))
            << at;
      }
    }
    // The intact bytes go back before the next name, so just one file of the release is damaged at
    // a time.
    sign::write_all((out / name).string(), file);
  }
}

// A damaged build: the entry's recorded MD5 is not its bytes', and the package is still signed as built.
TEST_F(RepoTool, AWrongDigestEntryIsSignedAsBuilt) {
  const auto src = machine().root() / "src";
  // wrong-digest applies to the file line before it, here readme.txt; tool.exe after it is
  // recorded normally.
  std::ofstream(src / "damaged.txt") << "part program pgm 0x0A030010\npackage core 0x21\nfile readme.txt\n"
                                        "wrong-digest\nfile tool.exe\n";
  ASSERT_EQ(run_repo("build '" + (src / "damaged.txt").string() + "' 'C:\\release'").exit_code, 0);
  const std::wstring package = L"C:\\release\\core-21.vpx";
  // The entries can be walked only in the unpacked form, so the package is unpacked first. The
  // signature check that follows then covers the inner form.
  ASSERT_EQ(mervik::UnpackPackageFile(package), 0u);
  EXPECT_TRUE(root::DSA_FileVerifyWithSigCompare(package.c_str(), nullptr, nullptr, 2, nullptr, nullptr, nullptr));
  std::vector<bool> recorded_matches;
  ASSERT_EQ(mervik::EnumeratePackageEntries(package,
                                            [&](const mervik::PackageEntry& e, const std::uint8_t* data) {
                                              std::uint8_t md5[16];
                                              mervik::ComputeMd5(data, e.length, md5);
                                              // The digest is computed anew over the entry's bytes
                                              // and compared in all 16 bytes with the recorded
                                              // one.
                                              recorded_matches.push_back(std::memcmp(md5, e.digest.data(), 16) == 0);
                                              return 0u;
                                            }),
            0u);
  // The order is that of the file lines: readme.txt does not match, tool.exe does. The mark
  // touched one entry and did not spill over to the next.
  EXPECT_EQ(recorded_matches, (std::vector<bool>{false, true}));

  // Here wrong-digest follows a package line with no file yet, so there is no entry it could mark
  // and the build must fail.
  std::ofstream(src / "early.txt") << "part program pgm 1\npackage core 0x21\nwrong-digest\n";
  EXPECT_NE(run_repo("build '" + (src / "early.txt").string() + "' 'C:\\other'").exit_code, 0);
}

TEST_F(RepoTool, ReleasesCarryVersionChecksAndTheUpdateAssistantAndServersArePublishedPacked) {
  const auto src = machine().root() / "src";
  std::ofstream(src / "assistant.dll", std::ios::binary) << std::string(3000, 'A');
  // The uat line stands before the part and belongs to the product. The function and reason lines
  // follow the part line and end up in that part's record; the reason takes the rest of the line,
  // spaces included.
  std::ofstream(src / "assisted.txt") << "uat uat-3.vpx assistant.dll\n"
                                         "part program pgm 2\n"
                                         "function CheckTwo\n"
                                         "reason two is enough\n"
                                         "package core 1\n"
                                         "file readme.txt\n";
  // "program" is the short form of a URL class, and the servers command turns this text into the
  // definition files.
  std::ofstream(src / "servers.txt") << "[servers]\ncount=1\n[server0]\nprogram http://127.0.0.1:1/repo\n";
  ASSERT_EQ(run_repo("build '" + (src / "assisted.txt").string() + "' 'C:\\release'").exit_code, 0);
  // The definitions go into the folder of the release just built, beside its packages.
  ASSERT_EQ(run_repo("servers '" + (src / "servers.txt").string() + "' 'C:\\release'").exit_code, 0);

  mervik::PkgProduct product;
  ASSERT_EQ(product.Load(L"C:\\release\\prod-pgm.vpx"), 0u);
  const mervik::PartRecord& pgm = *product.parts.at(L"program").begin();
  EXPECT_EQ(pgm.function, "CheckTwo");
  EXPECT_EQ(pgm.reason, L"two is enough");
  ASSERT_TRUE(product.uat[0].present);
  EXPECT_EQ(product.uat[0].name, L"uat-3.vpx");
  // The product records the signature of uat-3.vpx as published, packed, so it is checked before
  // any unpacking.
  EXPECT_TRUE(root::DSA_FileVerifyWithSigCompare(L"C:\\release\\uat-3.vpx", product.uat[0].signature.data(), nullptr,
                                                 2, nullptr, nullptr, nullptr));
  std::vector<std::uint8_t> library;
  // This unpacks into memory and the published file stays as it is. All 3000 bytes must come back.
  ASSERT_EQ(mervik::UnpackFile(L"C:\\release\\uat-3.vpx", library), 0u);
  EXPECT_EQ(std::string(library.begin(), library.end()), std::string(3000, 'A'));

  // The published servers definition: signed, and unpacking to the signed servers.def itself.
  EXPECT_TRUE(root::DSA_FileVerifyWithSigCompare(L"C:\\release\\servers.def.vpx", nullptr, nullptr, 2, nullptr,
                                                 nullptr, nullptr));
  // A separate output name keeps servers.def.vpx itself packed, where the call without one unpacks
  // in place.
  const std::wstring unpacked = L"C:\\release\\servers.def.out";
  ASSERT_EQ(mervik::UnpackPackageFile(L"C:\\release\\servers.def.vpx", &unpacked), 0u);
  // The packed file holds servers.def with its own signature still attached, so the bytes must
  // equal the signed file and not just its text.
  EXPECT_EQ(sign::read_all(machine().host_c("release/servers.def.out").string()),
            sign::read_all(machine().host_c("release/servers.def").string()));
}

TEST_F(RepoTool, DumpShowsTheChunksOfEveryKindOfFile) {
  ASSERT_EQ(run_repo("build '" + spec_.string() + "' 'C:\\release' --container").exit_code, 0);
  const auto product = run_repo("dump 'C:\\release\\prod-pgm.vpx'");
  EXPECT_EQ(product.exit_code, 0);
  // The dump names the packing first and then starts with the chunks of the unpacked content, so
  // PART must follow directly on the next line.
  EXPECT_NE(product.output.find("packed (lzma)\nPART"), std::string::npos) << product.output;
  EXPECT_NE(product.output.find("  NAME 3 \"pgm\""), std::string::npos) << product.output;
  const auto package = run_repo("dump 'C:\\release\\core-21.vpx'");
  EXPECT_NE(package.output.find("package, 2 entries"), std::string::npos) << package.output;
  EXPECT_NE(package.output.find("Bin\\Tool.exe offset"), std::string::npos) << package.output;
  // The kinds are printed by name in the form the description uses, joined by a bar.
  EXPECT_NE(package.output.find("DIFFSTD|DIFFPE2"), std::string::npos) << package.output;
  const auto container = run_repo("dump 'C:\\release\\setup.exe'");
  // The five files are the packages core-21 and extra-5, two parts and one product; the container
  // does not count itself.
  EXPECT_NE(container.output.find("container \"setup.exe\", 5 files"), std::string::npos) << container.output;
  // The output folder is missing from this command line, and that is answered with exit code 2.
  EXPECT_EQ(run_repo("build '" + spec_.string() + "'").exit_code, 2);
  std::ofstream(spec_, std::ios::app) << "file orphan.txt\nbogus 1\n";
  const auto bad = run_repo("build '" + spec_.string() + "' 'C:\\release2'");
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.output.find("line 11"), std::string::npos) << bad.output;
}

TEST_F(RepoTool, DiffWritesTheDiffBetweenTwoPackageFiles) {
  ASSERT_EQ(run_repo("build '" + spec_.string() + "' 'C:\\release'").exit_code, 0);
  // The source changes between the two builds, so the readme.txt entries of core 0x21 and 0x22
  // differ while tool.exe stays equal.
  std::ofstream(machine().root() / "src" / "readme.txt", std::ios::binary) << "read me again";
  // Opening without the append flag replaces the old description, which leaves a release with one
  // part and one package.
  std::ofstream(spec_) << "part program pgm 0x0A030010\npackage core 0x22\nfile tool.exe Bin\\Tool.exe\n"
                          "file readme.txt\n";
  ASSERT_EQ(run_repo("build '" + spec_.string() + "' 'C:\\release2'").exit_code, 0);
  // The arguments are the old package, the new package, the diff to write and the method.
  const auto made = run_repo("diff 'C:\\release\\core-21.vpx' 'C:\\release2\\core-22.vpx' 'C:\\core-21-22.vpx' program");
  ASSERT_EQ(made.exit_code, 0) << made.output;
  mervik::PkgPart part;
  // The new release's part supplies the signature that the rebuilt package must carry. The diff on
  // its own is not taken as proof of the result.
  ASSERT_EQ(part.Load(L"C:\\release2\\part-pgm-a030010.vpx"), 0u);
  mervik::PkgDiff storage;
  ASSERT_EQ(storage.Init(L"C:\\release\\core-21.vpx"), 0u);
  ASSERT_EQ(storage.ApplyDiff(sign::read_all((machine().host_c("core-21-22.vpx")).string())), 0u);
  EXPECT_EQ(storage.Save(L"C:\\core-22.vpx", part.packages.at(L"core").signature), 0u);
  // The packages are the ones that just worked, so the unknown method name is what causes the
  // refusal.
  EXPECT_EQ(run_repo("diff 'C:\\release\\core-21.vpx' 'C:\\release2\\core-22.vpx' 'C:\\x.vpx' quickest").exit_code, 2);
}

// The answer is the container the diff server sends: magic, header size, the payload's length, and a diff
// that rebuilds the target under its recorded signature.
TEST_F(RepoTool, CrossDiffWritesTheDiffServersAnswerBetweenTwoPackages) {
  ASSERT_EQ(run_repo("build '" + spec_.string() + "' 'C:\\release'").exit_code, 0);
  // The target package has another name, version and file list than the source: extra holds
  // readme.txt alone, the new one holds install.xml as well. The diff thus crosses from one
  // package to another.
  std::ofstream(spec_) << "part vps vps 0x2\npackage vps_defs_common 0x20\nfile readme.txt\nfile install.xml\n";
  ASSERT_EQ(run_repo("build '" + spec_.string() + "' 'C:\\release2'").exit_code, 0);
  const auto made = run_repo("crossdiff 'C:\\release\\extra-5.vpx' 'C:\\release2\\vps_defs_common-20.vpx' 'C:\\a.vpxd'");
  ASSERT_EQ(made.exit_code, 0) << made.output;
  const std::vector<std::uint8_t> answer = sign::read_all(machine().host_c("a.vpxd").string());
  // The header is 88 bytes long. This stops the test before the fixed offsets below could read
  // past a short answer.
  ASSERT_GT(answer.size(), 88u);
  // The magic is seven letters and a zero byte. The explicit length 8 is needed because a plain
  // string literal would stop before the zero.
  EXPECT_EQ(std::string(answer.begin(), answer.begin() + 8), std::string("PLXDiff", 8));
  EXPECT_EQ(answer[8] | answer[9] << 8, 88);
  // A little-endian 32-bit value at offset 80. The top byte is widened to unsigned first, since a
  // shift by 24 could reach the sign bit of an int. For an answer of 300 bytes the value must be
  // 300 - 88 = 212.
  const std::uint32_t length = answer[80] | answer[81] << 8 | answer[82] << 16 | std::uint32_t(answer[83]) << 24;
  EXPECT_EQ(length, answer.size() - 88);
  mervik::PkgPart part;
  ASSERT_EQ(part.Load(L"C:\\release2\\part-vps-2.vpx"), 0u);
  mervik::PkgDiff storage;
  ASSERT_EQ(storage.Init(L"C:\\release\\extra-5.vpx"), 0u);
  // ApplyDiff takes the bare diff, so the 88 header bytes are skipped.
  ASSERT_EQ(storage.ApplyDiff(std::span<const std::uint8_t>(answer).subspan(88)), 0u);
  EXPECT_EQ(storage.Save(L"C:\\vps_defs_common-20.vpx", part.packages.at(L"vps_defs_common").signature), 0u);
  // The second package does not exist, and a missing input must give exit code 2.
  EXPECT_EQ(run_repo("crossdiff 'C:\\release\\extra-5.vpx' 'C:\\nothing.vpx' 'C:\\b.vpxd'").exit_code, 2);
}

TEST_F(RepoTool, NamesThatLeaveTheOutputFolderAreRefused) {
  // The output lies three levels below the machine root so that a name with ../../ would still
  // land inside it, where the test can look for it.
  const auto out = machine().root() / "deep" / "er" / "out";
  // The cases are a path with slashes, one with the backslash that Windows also takes as a
  // separator, and con, a device name that Windows reserves.
  for (const char* statement : {"package ../../x 1\n", "package ..\\x 1\n", "package con 1\n"}) {
    SCOPED_TRACE(statement);
    std::ofstream(spec_.parent_path() / "escape.txt") << "part program pgm 0x0A030010\n" << statement;
    const auto result = run_repo("build " + (spec_.parent_path() / "escape.txt").string() + " " + out.string());
    EXPECT_EQ(result.exit_code, 2) << result.output;
    EXPECT_NE(result.output.find("leaves the output folder"), std::string::npos) << result.output;
  }
  // The part's short name becomes a piece of a file name too, so it must pass the same kind of
  // check as a package name.
  std::ofstream(spec_.parent_path() / "escape.txt") << "part program ../pgm 0x0A030010\n";
  EXPECT_EQ(run_repo("build " + (spec_.parent_path() / "escape.txt").string() + " " + out.string()).exit_code, 2);
  // This is where the first statement would have written: deep/er/out with ../../x leads to
  // deep/x, and version 1 adds -1.vpx.
  EXPECT_FALSE(std::filesystem::exists(machine().root() / "deep" / "x-1.vpx"));
  EXPECT_FALSE(std::filesystem::exists(machine().root() / "deep" / "er" / "part-pgm-a030010.vpx"));
}

TEST_F(RepoTool, APipeIsRefusedInsteadOfRead) {
  const auto pipe = machine().host_c("pipe.vpx");
  // Opening a pipe for reading normally waits for a writer, and none exists here. A tool that
  // opened it without looking at the file type would hang instead of failing.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The pipe is reached by host path and by machine path. The last path is unquoted and has two
  // backslashes, which the shell reduces to one. The explicit std::string gives the three pairs
  // one type, as the list requires.
  for (const auto& [tool, arguments] : {std::pair{"repo", "dump " + pipe.string()},
                                        std::pair{"sign", "verify " + pipe.string()},
                                        std::pair{"sign", std::string("verify C:\\\\pipe.vpx")}}) {
    SCOPED_TRACE(arguments);
    const auto result = plx::tools_test::run_tool(tool, arguments);
    EXPECT_NE(result.exit_code, 0);
    EXPECT_NE(result.output.find("not a regular file"), std::string::npos) << result.output;
  }
}

// A plain TEST without the machine fixture, because the tools must print help when no machine root
// is set. The process id in the folder name keeps parallel runs apart.
TEST(ToolUsage, HelpPrintsTheUsageAndTouchesNoMachine) {
  const auto folder = std::filesystem::temp_directory_path() / ("tool-usage-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  for (const char* tool : {"repo", "sign", "machine"}) {
    SCOPED_TRACE(tool);
    // The tool starts in the empty folder, so a machine created in the working directory would
    // show up there. env -u removes the root that earlier tests in this process may have set, and
    // with stderr dropped the usage text has to come on stdout.
    const std::string command = "cd '" + folder.string() + "' && env -u DORAD_MACHINE_ROOT " +
                                PLX_TEST_BINARY_DIR + "/bin/" + tool + " --help 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 256> chunk{};
    while (std::fgets(chunk.data(), int(chunk.size()), pipe)) output += chunk.data();
    // pclose returns a wait status and not the exit code, so it is decoded below: the process must
    // have ended normally and with 0.
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // rfind with position 0 tests the beginning of the output only, so any text printed before the
    // usage line fails.
    EXPECT_EQ(output.rfind(std::string("usage: ") + tool, 0), 0u) << output;
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "no machine folder";
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
