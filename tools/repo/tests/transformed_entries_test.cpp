// Releases with transformed executables: the repository builder stores "DIFFPE" and "DIFFPE2" entries as the
// filter's transform, and the package extractor gives back the original files.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "packages/extractor/pkg_extractor.h"
#include "packages/formats/package_file.h"
#include "packages/formats/packed_file.h"
#include "tests/support/machine_fixture.h"
#include "tools/exefilter/synthetic_pe.h"
#include "tools/repo/release_builder.h"
#include "tools/sign/host_files.h"

namespace {

using namespace plx;

class TransformedEntries : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    src_ = machine().root() / "src";
    std::filesystem::create_directories(src_);
    sign::write_all((src_ / "app.exe").string(), exetransform::BuildSyntheticPe(0x014C).bytes);
    sign::write_all((src_ / "core.dll").string(), exetransform::BuildSyntheticPe(0x8664, 7).bytes);
    sign::write_all((src_ / "notes.txt").string(), std::vector<std::uint8_t>{'n', 'o', 't', 'e'});
  }

  std::vector<repo::built_file> Build(const std::string& files) {
    std::ofstream(src_ / "release.txt") << "part program pgm 1\npackage core 0x21\n" << files;
    return repo::build_release(repo::parse_release(src_ / "release.txt"));
  }

  std::filesystem::path src_;
};

TEST_F(TransformedEntries, StoredTransformedTheyExtractToTheOriginalFiles) {
  const auto built = Build("file app.exe app.exe DIFFPE\nfile core.dll core.dll DIFFPE2 0x3BFFFF\nfile notes.txt\n");
  ASSERT_EQ(built.front().name, L"core-21.vpx");
  const auto release = machine().host_c("release");
  std::filesystem::create_directories(release);
  sign::write_all((release / "core-21.vpx").string(), built.front().bytes);
  ASSERT_EQ(mervik::UnpackPackageFile(L"C:\\release\\core-21.vpx"), 0u);

  mervik::CMapFile map;
  std::vector<mervik::PackageEntry> entries;
  ASSERT_EQ(mervik::ReadPackageDirectory(map, L"C:\\release\\core-21.vpx", entries), 0u);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].filter_flags, 0x3BFFFFu);
  const std::uint8_t* view = map.View();
  for (const mervik::PackageEntry& entry : entries) {
    const std::vector<std::uint8_t> original = sign::read_all((src_ / entry.name).string());
    const std::vector<std::uint8_t> stored(view + entry.offset, view + entry.offset + entry.length);
    EXPECT_EQ(stored == original, !entry.IsFiltered()) << "stored transformed: " << entry.IsFiltered();
    mervik::PkgExtractor extractor;
    ASSERT_EQ(extractor.Open(L"C:\\release\\core-21.vpx"), 0u);
    ASSERT_EQ(extractor.ExtractEntry(L"C:\\release", entry), 0u);
    EXPECT_TRUE(sign::read_all((release / entry.name).string()) == original);
  }
}

TEST_F(TransformedEntries, AFileTheFilterCannotTakeIsRefusedByName) {
  EXPECT_THROW(Build("file notes.txt notes.exe DIFFPE\n"), std::runtime_error);
  // A "DIFFPE2" entry without option bits is not transformed.
  EXPECT_NO_THROW(Build("file notes.txt notes.exe DIFFPE2\n"));
}

}  // namespace
