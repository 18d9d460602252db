// The diff storage over signed packages on the machine: Init unpacks the installed package, a chain of diffs
// rebuilds the newest one, Save writes its trailer and accepts it only with the signature the part
// description records. A diff against the wrong package, a truncated diff, one whose regions pass the old
// file and one that rebuilds another validly signed package are refused, and the installed package is never
// written.
#include "packages/diff/pkg_diff.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/signing/signature_check.h"
#include "packages/diff/diff_format.h"
#include "packages/formats/package_file.h"
#include "packages/tests/test_files.h"
#include "tests/support/machine_fixture.h"
#include "tools/repo/diff_file_writer.h"
#include "tools/repo/package_differ.h"
#include "tools/sign/file_signer.h"
#include "tools/sign/host_files.h"

namespace plx::mervik {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::FileBytes;
using test::WriteFileBytes;

Bytes Text(const std::string& text) { return {text.begin(), text.end()}; }

// An unpacked package signed with a kind-5 footer, as releases hold it once unpacked.
Bytes SignedPackage(const std::vector<std::pair<std::wstring, Bytes>>& files) {
  std::vector<PackageEntryData> entries;
  for (const auto& [name, data] : files) {
    PackageEntryData entry;
    entry.entry.name = name;
    entry.entry.kinds = kDiffStd;
    entry.data = data;
    entries.push_back(entry);
  }
  Bytes bytes = BuildPackageFile(entries);
  sign::sign_request request;
  request.kinds = {5};
  sign::sign_bytes(bytes, request);
  return bytes;
}

Signature64 SignatureOf(const Bytes& package) {
  Signature64 signature{};
  std::copy(package.end() - 72, package.end() - 8, signature.begin());
  return signature;
}

Bytes Filler(std::size_t size, char seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(seed + (i * 7) % 23);
  return bytes;
}

class PkgDiffFiles : public testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    v1_ = SignedPackage({{L"a.dll", Filler(3000, 'a')}, {L"b.txt", Text("first")}});
    v2_ = SignedPackage({{L"a.dll", Filler(3100, 'a')}, {L"b.txt", Text("second")}, {L"c.txt", Text("new")}});
    v3_ = SignedPackage({{L"a.dll", Filler(3100, 'b')}, {L"c.txt", Text("newer")}});
    CreateDirectoryW(L"C:\\pkg", nullptr);
    // Installed as downloaded: packed and signed around the signed package.
    WriteFileBytes(kInstalled, test::PackedAndSigned(v1_));
    installed_ = FileBytes(kInstalled);
  }
  // The installed file is never written, whatever the diff did.
  void TearDown() override {
    EXPECT_EQ(FileBytes(kInstalled), installed_);
    machine_test::TearDown();
  }

  static constexpr const wchar_t* kInstalled = L"C:\\pkg\\core-1.vpx";
  static constexpr const wchar_t* kTarget = L"C:\\pkg\\core-3.vpx";
  Bytes v1_, v2_, v3_, installed_;
};

TEST_F(PkgDiffFiles, AChainOfDiffsRebuildsTheNewestPackageWhichVerifies) {
  PkgDiff storage;
  ASSERT_EQ(storage.Init(kInstalled), 0u);
  EXPECT_EQ(Bytes(storage.Content().begin(), storage.Content().end()), v1_) << "the packed package is unpacked in memory";
  EXPECT_TRUE(storage.Signature().empty());
  ASSERT_EQ(storage.ApplyDiff(repo::make_package_diff(v1_, v2_)), 0u);
  ASSERT_EQ(storage.ApplyDiff(repo::make_package_diff(v2_, v3_)), 0u);
  EXPECT_EQ(storage.Signature(), Bytes(v3_.end() - 72, v3_.end() - 8));
  ASSERT_EQ(storage.Save(kTarget, SignatureOf(v3_)), 0u);
  // The content less its last 72 bytes, the 64 signature bytes, "PLXSig2B": the package itself.
  EXPECT_EQ(FileBytes(kTarget), v3_);
  EXPECT_TRUE(root::DSA_FileVerifyWithSigCompare(kTarget, SignatureOf(v3_).data(), nullptr, 2, nullptr, nullptr, nullptr));
}

TEST_F(PkgDiffFiles, DiffsThatDoNotLeadToTheRecordedPackageAreRefused) {
  const Bytes diff = repo::make_package_diff(v1_, v2_);
  // A wrong old package of the same shape: the records apply, the result does not verify.
  const Bytes other_v1 = SignedPackage({{L"a.dll", Filler(3000, 'x')}, {L"b.txt", Text("fir5t")}});
  // A smaller wrong old package: the records' regions pass its end.
  const Bytes small_v1 = SignedPackage({{L"b.txt", Text("x")}});
  const Bytes other_new = SignedPackage({{L"z.txt", Text("validly signed, not the one recorded")}});
  const struct {
    const char* name;
    Bytes installed;
    Bytes diff;
    DWORD apply_code;
    DWORD save_code;  // when the diff applied
  } cases[] = {
      {"wrong old package", other_v1, diff, 0, kErrorDiffSignature},
      {"truncated diff", v1_, Bytes(diff.begin(), diff.begin() + std::ptrdiff_t(diff.size() / 2)), 8, 0},
      {"regions past the old file", small_v1, diff, kErrorBadDiff, 0},
      {"another validly signed package", v1_, repo::make_package_diff(v1_, other_new), 0, kErrorDiffSignature},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring installed = L"C:\\pkg\\case-1.vpx";
    WriteFileBytes(installed, c.installed);
    PkgDiff storage;
    ASSERT_EQ(storage.Init(installed), 0u);
    const DWORD applied = storage.ApplyDiff(c.diff);
    EXPECT_EQ(applied, c.apply_code);
    if (applied != 0) {
      EXPECT_EQ(Bytes(storage.Content().begin(), storage.Content().end()), c.installed)
          << "a failed diff leaves the old package";
      EXPECT_TRUE(storage.Signature().empty());
    } else {
      EXPECT_EQ(storage.Save(kTarget, SignatureOf(v2_)), c.save_code);
    }
    EXPECT_EQ(FileBytes(installed), c.installed);
  }
  // The right result is accepted only with its own signature, not with another one of the makers.
  PkgDiff storage;
  ASSERT_EQ(storage.Init(kInstalled), 0u);
  ASSERT_EQ(storage.ApplyDiff(diff), 0u);
  EXPECT_EQ(storage.Save(kTarget, SignatureOf(v3_)), kErrorDiffSignature);
  EXPECT_EQ(storage.Save(kTarget, SignatureOf(v2_)), 0u);
}

TEST_F(PkgDiffFiles, APlainPackageIsUsedWhereItLiesAndKeptFromWriters) {
  const std::wstring plain = L"C:\\pkg\\plain-1.vpx";
  WriteFileBytes(plain, v1_);
  {
    PkgDiff storage;
    ASSERT_EQ(storage.Init(plain), 0u);
    EXPECT_EQ(Bytes(storage.Content().begin(), storage.Content().end()), v1_);
    // Nothing may change the bytes the diff reads, not even a save over the file itself.
    EXPECT_EQ(storage.Save(plain, SignatureOf(v1_)), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(FileBytes(plain), v1_);
    ASSERT_EQ(storage.ApplyDiff(repo::make_package_diff(v1_, v2_)), 0u);
    // The rebuilt package no longer needs the file.
    ASSERT_EQ(storage.Save(plain, SignatureOf(v2_)), 0u);
    EXPECT_EQ(FileBytes(plain), v2_);
  }
  // An empty file has nothing to view: it is taken as read, empty.
  WriteFileBytes(plain, {});
  PkgDiff storage;
  ASSERT_EQ(storage.Init(plain), 0u);
  EXPECT_TRUE(storage.Content().empty());
}

TEST_F(PkgDiffFiles, InitAndSaveReportFileErrors) {
  PkgDiff storage;
  ASSERT_EQ(storage.Init(kInstalled), 0u);
  EXPECT_EQ(storage.Init(L"C:\\pkg\\missing.vpx"), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Bytes(storage.Content().begin(), storage.Content().end()), v1_) << "kept on failure";
  EXPECT_EQ(storage.Save(L"C:\\no such folder\\x.vpx", SignatureOf(v1_)), DWORD(ERROR_PATH_NOT_FOUND));
  // Before any diff the content keeps its own trailer: saved whole, it verifies as the old package.
  ASSERT_EQ(storage.Save(kTarget, SignatureOf(v1_)), 0u);
  EXPECT_EQ(FileBytes(kTarget), v1_);
  // A new package shorter than the signature trailer its diff announces is refused before the file is made.
  repo::diff_file tiny;
  tiny.new_size = 10;
  tiny.signature = Bytes(64, 1);
  ASSERT_EQ(storage.ApplyDiff(repo::write_diff_file(tiny)), 0u);
  EXPECT_EQ(storage.Save(L"C:\\pkg\\tiny-2.vpx", SignatureOf(v2_)), kErrorBadDiff);
  EXPECT_EQ(GetFileAttributesW(L"C:\\pkg\\tiny-2.vpx"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace plx::mervik

namespace plx::mervik {
namespace {

// A stored record whose data inflates to 3 bytes, its announced length patched to `announced`.
Bytes DiffWithAnnouncedLength(std::uint32_t announced) {
  repo::diff_record record;
  record.flags = kDiffRecordStored;
  record.new_offset = 0;
  record.new_length = 10;
  record.inflated = Text("abc");
  repo::diff_file file;
  file.new_size = 10;
  file.signature = Bytes(64, 1);
  file.records = {record};
  Bytes diff = repo::write_diff_file(file);
  const Bytes fields = repo::write_diff_record(record);
  const auto at = std::search(diff.begin(), diff.end(), fields.begin(), fields.end());
  EXPECT_NE(at, diff.end());
  for (int i = 0; i < 4; ++i) at[20 + i] = std::uint8_t(announced >> (8 * i));
  return diff;
}

TEST(PkgDiffRecords, DataThatInflatesToAnotherLengthThanAnnouncedIsRefused) {
  const struct {
    std::uint32_t announced;
    DWORD code;
  } cases[] = {{3, 0}, {10, kErrorBadDiff}, {4, kErrorBadDiff}, {2, kErrorBadDiff}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.announced);
    Bytes rebuilt;
    Bytes signature;
    EXPECT_EQ(RebuildFromDiff({}, DiffWithAnnouncedLength(c.announced), &rebuilt, &signature), c.code);
    if (c.code == 0) {
      EXPECT_EQ(Bytes(rebuilt.begin(), rebuilt.begin() + 3), Text("abc"));
    }
  }
}

}  // namespace
}  // namespace plx::mervik
