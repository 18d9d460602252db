// The package extractor on a fresh machine: plain and transformed entries of a package built here.
#include <gtest/gtest.h>

#include "base/files/directories/directories.h"
#include "packages/extractor/pkg_extractor.h"
#include "packages/formats/package_file.h"
#include "packages/tests/test_files.h"
#include "tests/support/machine_fixture.h"
#include "tools/exefilter/exe_transform.h"
#include "tools/exefilter/synthetic_pe.h"

namespace plx::mervik {
namespace {

using test::FileBytes;
using test::WriteFileBytes;

constexpr std::uint32_t kBadPackage = 0xA002;
const wchar_t kPackage[] = L"C:\\pkg\\core-1.vpx";

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

struct Original {
  std::wstring name;
  std::vector<std::uint8_t> bytes;
};

class PkgExtractorTest : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    ASSERT_TRUE(files::create_directories(L"C:\\pkg"));
    ASSERT_TRUE(files::create_directories(L"C:\\out"));
    const exetransform::SyntheticPe x86 = exetransform::BuildSyntheticPe(0x014C);
    const exetransform::SyntheticPe x64 = exetransform::BuildSyntheticPe(0x8664);
    const exetransform::SyntheticPe arm64 = exetransform::BuildSyntheticPe(0xAA64);
    originals_ = {{L"readme.txt", Bytes("plain text, stored as it is")},
                  {L"app.exe", x86.bytes},
                  {L"core.dll", x64.bytes},
                  {L"arm.dll", arm64.bytes},
                  {L"broken.exe", Bytes("MZ but no image behind it")}};
    std::vector<PackageEntryData> data(originals_.size());
    for (std::size_t i = 0; i < originals_.size(); ++i) {
      data[i].entry.name = originals_[i].name;
      data[i].data = originals_[i].bytes;
    }
    data[1].entry.kinds = kDiffPe;
    data[1].data = exetransform::TransformVerified(x86.bytes, kDiffPeFilterFlags);
    data[2].entry.kinds = kDiffPe2;
    data[2].entry.filter_flags = 0x3BFFFF;
    data[2].data = exetransform::TransformVerified(x64.bytes, 0x3BFFFF, x64.Kinds());
    data[3].entry.kinds = kDiffPe2;
    data[3].entry.filter_flags = 0x3FFFFF;
    data[3].data = exetransform::TransformVerified(arm64.bytes, 0x3FFFFF);
    data[4].entry.kinds = kDiffPe;
    stored_ = {data[1].data};
    package_ = BuildPackageFile(data);
    WriteFileBytes(kPackage, package_);
    ASSERT_EQ(ParsePackageDirectory(package_, entries_), 0u);
  }

  std::vector<Original> originals_;
  std::vector<std::uint8_t> package_;
  std::vector<std::vector<std::uint8_t>> stored_;
  std::vector<PackageEntry> entries_;
};

TEST_F(PkgExtractorTest, PlainAndTransformedEntriesAreWrittenAsTheyWereAndThePackageStaysUnchanged) {
  for (std::size_t i = 0; i < 4; ++i) {
    PkgExtractor extractor;  // one per file, as the install process uses it
    ASSERT_EQ(extractor.Open(kPackage), 0u);
    EXPECT_EQ(extractor.ExtractEntry(L"C:\\out", entries_[i]), 0u) << i;
    EXPECT_TRUE(FileBytes(L"C:\\out\\" + originals_[i].name) == originals_[i].bytes) << i;
  }
  EXPECT_TRUE(FileBytes(kPackage) == package_);
  // With decode off the stored form is copied unchanged.
  PkgExtractor extractor;
  ASSERT_EQ(extractor.Open(kPackage), 0u);
  EXPECT_EQ(extractor.ExtractToFile(L"C:\\out\\stored.exe", entries_[1].offset, entries_[1].length, false, 0), 0u);
  EXPECT_TRUE(FileBytes(L"C:\\out\\stored.exe") == stored_[0]);
}

TEST_F(PkgExtractorTest, RangesMustLieInsideThePackage) {
  PkgExtractor extractor;
  EXPECT_EQ(extractor.ExtractToFile(L"C:\\out\\x", 0, 4, false, 0), kBadPackage);  // nothing open
  ASSERT_EQ(extractor.Open(kPackage), 0u);
  const std::uint64_t size = package_.size();
  EXPECT_EQ(extractor.ExtractToFile(nullptr, 0, 4, false, 0), 87u);
  EXPECT_EQ(extractor.ExtractToFile(L"C:\\out\\tail", size - 10, 10, false, 0), 0u);
  EXPECT_TRUE(FileBytes(L"C:\\out\\tail") == std::vector<std::uint8_t>(package_.end() - 10, package_.end()));
  EXPECT_EQ(extractor.ExtractToFile(L"C:\\out\\past", size - 10, 11, false, 0), kBadPackage);
  EXPECT_EQ(extractor.ExtractToFile(L"C:\\out\\wrap", 0xFFFFFFFFull, 0xFFFFFFFF00000002ull, false, 0), kBadPackage);
  EXPECT_EQ(extractor.ExtractToFile(L"C:\\missing\\x", 0, 4, false, 0), 3u);  // the target's own error
}

TEST_F(PkgExtractorTest, FilesThatAreNoPackagesAreRefused) {
  PkgExtractor extractor;
  EXPECT_EQ(extractor.Open(L"C:\\pkg\\missing.vpx"), 2u);
  WriteFileBytes(L"C:\\pkg\\empty.vpx", {});
  EXPECT_EQ(extractor.Open(L"C:\\pkg\\empty.vpx"), kBadPackage);
  // Without the head the view stays mapped and extraction still works on its bytes.
  WriteFileBytes(L"C:\\pkg\\other.bin", Bytes("OTHER bytes"));
  EXPECT_EQ(extractor.Open(L"C:\\pkg\\other.bin"), kBadPackage);
  EXPECT_EQ(extractor.ExtractToFile(L"C:\\out\\other", 6, 5, false, 0), 0u);
  EXPECT_TRUE(FileBytes(L"C:\\out\\other") == Bytes("bytes"));
}

TEST_F(PkgExtractorTest, AFourGibibyteFileIsRefusedAsLarge) {
  HANDLE file = CreateFileW(L"C:\\pkg\\large.vpx", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size{};
  size.QuadPart = 0x100000000ll;
  ASSERT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(file));  // sparse on the host
  CloseHandle(file);
  PkgExtractor extractor;
  EXPECT_EQ(extractor.Open(L"C:\\pkg\\large.vpx"), kBadPackage);
}

TEST_F(PkgExtractorTest, AFilteredEntryThatIsNoImageFailsAndLeavesThePackageUnchanged) {
  PkgExtractor extractor;
  ASSERT_EQ(extractor.Open(kPackage), 0u);
  EXPECT_EQ(extractor.ExtractEntry(L"C:\\out", entries_[4]), kBadPackage);
  // Its bytes were partly decoded in the view: they are not handed out again in any form.
  EXPECT_EQ(extractor.ExtractToFile(L"C:\\out\\again", entries_[4].offset, entries_[4].length, false, 0), kBadPackage);
  extractor.Close();
  EXPECT_TRUE(FileBytes(kPackage) == package_);
}

TEST_F(PkgExtractorTest, AnEntryDecodedOnceIsNotDecodedAgainByTheSameExtractor) {
  PkgExtractor extractor;
  ASSERT_EQ(extractor.Open(kPackage), 0u);
  const PackageEntry& app = entries_[1];
  EXPECT_EQ(extractor.ExtractEntry(L"C:\\out", app), 0u);
  EXPECT_EQ(extractor.ExtractToFile(L"C:\\out\\second.exe", app.offset, app.length, true, app.FilterFlags()), 0u);
  EXPECT_TRUE(FileBytes(L"C:\\out\\second.exe") == originals_[1].bytes);
  // The stored form is no longer in this view, nor are other requests over the decoded bytes.
  EXPECT_EQ(extractor.ExtractToFile(L"C:\\out\\stored.exe", app.offset, app.length, false, 0), kBadPackage);
  EXPECT_EQ(extractor.ExtractToFile(L"C:\\out\\part.exe", app.offset + 4, 16, false, 0), kBadPackage);
  EXPECT_EQ(extractor.ExtractEntry(L"C:\\out", entries_[0]), 0u);  // other entries still extract
}

TEST_F(PkgExtractorTest, EntryNamesThatLeaveTheTargetFolderAreRefused) {
  PkgExtractor extractor;
  ASSERT_EQ(extractor.Open(kPackage), 0u);
  ASSERT_TRUE(files::create_directories(L"C:\\out\\in"));
  for (const wchar_t* name : {L"..\\evil.txt", L"C:\\evil.txt", L"sub/evil.txt", L"C:evil.txt", L"..", L"NUL"}) {
    PackageEntry entry = entries_[0];
    entry.name = name;
    EXPECT_EQ(extractor.ExtractEntry(L"C:\\out\\in", entry), 123u) << name;
  }
  EXPECT_TRUE(FileBytes(L"C:\\out\\evil.txt").empty());
  EXPECT_TRUE(FileBytes(L"C:\\evil.txt").empty());
}

}  // namespace
}  // namespace plx::mervik
