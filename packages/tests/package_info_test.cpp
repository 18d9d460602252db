#include "packages/descriptions/package_info.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <memory>

#include "base/signing/verified_file.h"
#include "base/usn/usn_cache.h"
#include "packages/formats/data_packer.h"
#include "packages/descriptions/object_map.h"
#include "packages/formats/package_file.h"
#include "packages/formats/packed_version.h"
#include "packages/sfx/sfx_reader.h"
#include "packages/sfx/sfx_writer.h"
#include "packages/tests/test_files.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

using test::WriteFileBytes;

std::vector<std::uint8_t> SignedBytes(const std::string& text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  sign::sign_request request;
  request.kinds = {5};
  sign::sign_bytes(bytes, request);
  return bytes;
}

TEST(PackedVersionFieldsTest, BothLayoutsAndTheUnknownVersion) {
  struct Case {
    std::uint32_t version, major, minor, build;
  };
  const Case cases[] = {
      {(10u << 24) + (3u << 16) + 5, 10, 3, 5},
      {(1u << 31) + (26u << 16) + 10738, 26, 0, 10738},
      {0x80001234, 0, 0, 0x1234},  // bit 31 with bits 16-30 clear: major 0
      {0x80FF1234, 255, 0, 0x1234},  // minor 0 whatever bits 16-23 hold
      {0x7FFFFFFF, 127, 255, 0xFFFF},
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(PackedVersionMajor(c.version), c.major);
    EXPECT_EQ(PackedVersionMinor(c.version), c.minor);
    EXPECT_EQ(PackedVersionBuild(c.version), c.build);
  }
}

TEST(ObjectMapTest, SelectionsAndGuidText) {
  ObjectMap all(true);
  EXPECT_TRUE(all.IsSelected(L"anything"));
  all.Deselect(L"x");
  EXPECT_FALSE(all.IsSelected(L"x"));
  EXPECT_TRUE(all.IsSelected(L"X")) << "names compare exactly";
  all.DeselectAll();
  EXPECT_FALSE(all.IsSelected(L"anything"));
  EXPECT_FALSE(ObjectMap(false).IsSelected(L"y"));
  // A group state kept as its value still answers as a flag; DeselectAll zeroes it.
  ObjectMap states(false);
  states.Set(L"g", 5);
  states.Set(L"h", 0);
  states.tag = 7;
  const ObjectMap copy = states;
  EXPECT_TRUE(copy.IsSelected(L"g"));
  EXPECT_FALSE(copy.IsSelected(L"h"));
  EXPECT_EQ(copy.entries().at(L"g"), 5);
  EXPECT_EQ(copy.tag, 7);
  states.DeselectAll();
  EXPECT_EQ(states.entries().at(L"g"), 0);
  const GUID guid{0x01020304, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0xA0}};
  EXPECT_EQ(FormatGuid(guid), L"01020304-0506-0708-090a-0b0c0d0e0fa0");
}

std::vector<std::uint8_t> SignedPackage(std::vector<PackageEntryData>& items) {
  std::vector<std::uint8_t> bytes = BuildPackageFile(items);
  sign::sign_request request;
  request.kinds = {5};
  sign::sign_bytes(bytes, request);
  return bytes;
}

class PackageInfoTest : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    CreateDirectoryW(L"C:\\pkgs", nullptr);
    info_.folder = L"C:\\pkgs";
    info_.latest.name = L"core";
  }
  PackageInfo info_;
};

TEST_F(PackageInfoTest, AnIntactFullPackageNeedsNothing) {
  const std::vector<std::uint8_t> full = SignedBytes("full package");
  info_.latest.versions = {{0x30, 100}};
  std::copy(full.end() - 72, full.end() - 8, info_.latest.signature.begin());
  EXPECT_EQ(info_.GetFileName(), L"C:\\pkgs\\core-30.vpx");
  EXPECT_FALSE(info_.IsFullOkay());
  info_.SetDownloadBits();
  EXPECT_TRUE(info_.IsFullMarked()) << "missing: the full package is marked";
  WriteFileBytes(info_.GetFileName(), full);
  info_.SetDownloadBits();
  EXPECT_FALSE(info_.IsFullMarked());
  std::uint32_t from = 0, to = 0, size = 0;
  EXPECT_FALSE(info_.GetNextDiff(&from, &to, &size));
  info_.latest.signature[0] ^= 1;  // another signature than the file's
  EXPECT_FALSE(info_.IsFullOkay());
}

TEST_F(PackageInfoTest, TheInstalledPackageTheUsnCacheKnowsUnchangedStartsTheChainUnchecked) {
  // Bytes that carry no valid signature: only the cache can vouch for them.
  const std::wstring installed = L"C:\\pkgs\\core-30.vpx";
  WriteFileBytes(installed, {'n', 'o', ' ', 's', 'i', 'g'});
  info_.latest.versions = {{0x40, 1000}, {0x30, 11}};
  info_.installed.name = L"core";
  info_.installed.signature.fill(0xAB);
  std::wstring recorded;  // the installed signature's hexadecimal text
  for (int i = 0; i < 64; ++i) recorded += L"AB";
  usn::UsnCache cache;
  const auto record = [&](const std::wstring& text) {
    const HANDLE file = CreateFileW(installed.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    cache.UpdateFile(installed, file, text, true);
    CloseHandle(file);
  };
  record(recorded);  // the volume's journal is created by a first query, which fails
  const struct {
    const char* name;
    std::uint32_t installed_version;
    std::wstring text;
    bool changed;
    bool chained;
  } cases[] = {
      {"unchanged since recorded", 0x30, recorded, false, true},
      {"recorded with another signature", 0x30, std::wstring(128, L'C'), false, false},
      {"another installed version", 0x20, recorded, false, false},
      {"changed since recorded", 0x30, recorded, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    record(c.text);
    if (c.changed) WriteFileBytes(installed, {'n', 'o', ' ', 's', 'i', 'G'});
    info_.installed.versions = {{c.installed_version, 700}};
    info_.SetDownloadBits(&cache);
    EXPECT_EQ(info_.download_bits.at(0x30), c.chained);
    EXPECT_EQ(info_.IsFullMarked(), !c.chained);
  }
}

TEST_F(PackageInfoTest, TheOldestIntactLocalPackageStartsTheDiffChain) {
  info_.latest.versions = {{0x40, 1000}, {0x30, 11}, {0x20, 22}, {0x10, 33}};
  WriteFileBytes(L"C:\\pkgs\\core-10.vpx", SignedBytes("old full package"));
  info_.SetDownloadBits();
  EXPECT_FALSE(info_.IsFullMarked());
  EXPECT_EQ(info_.download_bits, (std::map<std::uint32_t, bool>{{0x10, true}, {0x20, true}, {0x30, true}, {0x40, false}}));
  std::uint32_t from = 0, to = 0, size = 0;
  ASSERT_TRUE(info_.GetNextDiff(&from, &to, &size));
  EXPECT_EQ(from, 0x10u);
  EXPECT_EQ(to, 0x20u);
  EXPECT_EQ(size, 33u);
  info_.download_bits[0x10] = false;
  ASSERT_TRUE(info_.GetNextDiff(&from, &to, &size));
  EXPECT_EQ(from, 0x20u);

  // A newer local package with a bad signature is passed over for the next older one.
  std::vector<std::uint8_t> bad = SignedBytes("damaged");
  bad[0] ^= 1;
  WriteFileBytes(L"C:\\pkgs\\core-30.vpx", bad);
  info_.SetDownloadBits();
  EXPECT_EQ(info_.download_bits.at(0x30), true);
  EXPECT_EQ(info_.download_bits.at(0x10), true);

  // No usable local package: the full one is marked.
  info_.latest.versions = {{0x40, 1000}, {0x35, 11}};
  info_.SetDownloadBits();
  EXPECT_TRUE(info_.IsFullMarked());
  EXPECT_FALSE(info_.GetNextDiff(&from, &to, &size));
}

TEST_F(PackageInfoTest, OlderFullPackagesComeOutOfTheContainer) {
  info_.latest.versions = {{0x40, 1000}, {0x30, 11}};
  SfxWriterInput input;
  input.stub = {'M', 'Z'};
  SfxWriterFile file;
  file.name = L"core-30.vpx";
  file.kind = 3;
  const std::vector<std::uint8_t> old_full = SignedBytes("old full package");  // DSA signatures differ per run
  PackBuffer(kPackerZlib, old_full, file.stored);
  input.files.push_back(file);
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(BuildSfxContainer(input));
  info_.container = std::make_shared<PkgReader::SfxReader>(
      std::make_shared<PkgReader::MemoryReader>(bytes->data(), bytes->size()), bytes);
  info_.container->Open();
  info_.SetDownloadBits();
  EXPECT_EQ(test::FileBytes(L"C:\\pkgs\\core-30.vpx"), old_full);
  EXPECT_TRUE(info_.download_bits.at(0x30));
}

TEST_F(PackageInfoTest, Vps9SwitchesFromTheInstalledVersionDirectly) {
  EXPECT_FALSE(info_.SetDownloadBitsVps9());
  info_.installed.versions = {{0x11, 7}};
  info_.latest.versions = {{0x40, 1000}, {0x30, 11}, {0x20, 22}};
  ASSERT_TRUE(info_.SetDownloadBitsVps9());
  EXPECT_EQ(info_.latest.versions, (std::vector<PackageVersion>{{0x40, 1000}, {0x11, 7}}));
  std::uint32_t from = 0, to = 0, size = 0;
  ASSERT_TRUE(info_.GetNextDiff(&from, &to, &size));
  EXPECT_EQ(from, 0x11u);
  EXPECT_EQ(to, 0x40u);
  info_.download_bits.erase(0x40);
  info_.SetFullAsMarked();  // no bit of the current version: nothing
  EXPECT_FALSE(info_.IsFullMarked());
}

TEST_F(PackageInfoTest, FilesAreFoundWhateverTheirLetterCase) {
  info_.latest.versions = {{0x5, 1}};
  std::vector<PackageEntryData> items(2);
  items[0].entry.name = L"Bin\\Tool.EXE";
  items[0].entry.kinds = kDiffPe2;
  items[0].entry.filter_flags = 0x77;
  items[0].data = {1, 2, 3};
  items[1].entry.name = L"readme.txt";
  items[1].data = {4};
  std::vector<std::uint8_t> package = SignedPackage(items);
  std::copy(package.end() - 72, package.end() - 8, info_.latest.signature.begin());
  std::vector<std::uint8_t> packed;
  ASSERT_EQ(PackBuffer(kPackerLzma, package, packed), 0);
  WriteFileBytes(info_.GetFileName(), packed);  // stored packed: unpacked in place on first use
  FileEntry entry;
  ASSERT_TRUE(info_.FindFile(L"BIN\\TOOL.exe", &entry));
  EXPECT_EQ(entry.name, L"Bin\\Tool.EXE");
  EXPECT_EQ(entry.offset, items[0].entry.offset);
  EXPECT_EQ(entry.length, 3u);
  EXPECT_TRUE(entry.decode);
  EXPECT_EQ(entry.filter_flags, 0x77u);
  EXPECT_FALSE(info_.FindFile(L"missing", &entry));
  EXPECT_EQ(test::FileBytes(info_.GetFileName()), package);
}

// A one-entry package named `entry`, signed; the record takes its signature when `record` is given.
std::vector<std::uint8_t> OneEntryPackage(const wchar_t* entry, std::uint8_t fill, PackageRecord* record) {
  std::vector<PackageEntryData> items(1);
  items[0].entry.name = entry;
  items[0].data = std::vector<std::uint8_t>(64, fill);
  std::vector<std::uint8_t> package = SignedPackage(items);
  if (record) std::copy(package.end() - 72, package.end() - 8, record->signature.begin());
  return package;
}

TEST_F(PackageInfoTest, TheDirectoryIsReadFromTheCheckedBytesOfAFileHeldUntilReleased) {
  info_.latest.versions = {{0x7, 1}};
  const std::wstring path = info_.GetFileName();
  WriteFileBytes(path, OneEntryPackage(L"checked.txt", 1, &info_.latest));
  WriteFileBytes(L"C:\\pkgs\\other.vpx", OneEntryPackage(L"other.txt", 2, nullptr));
  int swaps = 0;
  root::SetAfterVerifyHookForTests([&](const std::wstring& checked) {
    if (checked != path) return;
    ++swaps;
    EXPECT_FALSE(MoveFileExW(L"C:\\pkgs\\other.vpx", path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
  });
  const std::uint32_t opened = info_.OpenChecked();
  root::SetAfterVerifyHookForTests(nullptr);
  ASSERT_EQ(opened, 0u);
  EXPECT_EQ(swaps, 1);
  ASSERT_NE(info_.HeldFile(), nullptr);
  FileEntry entry;
  EXPECT_TRUE(info_.FindFile(L"checked.txt", &entry));
  EXPECT_FALSE(info_.FindFile(L"other.txt", &entry));
  EXPECT_FALSE(MoveFileExW(L"C:\\pkgs\\other.vpx", path.c_str(), MOVEFILE_REPLACE_EXISTING)) << "still held";
  info_.Release();
  EXPECT_EQ(info_.HeldFile(), nullptr);
  EXPECT_TRUE(MoveFileExW(L"C:\\pkgs\\other.vpx", path.c_str(), MOVEFILE_REPLACE_EXISTING)) << GetLastError();
  // The swapped file carries another signature than the record's: the next check refuses it.
  EXPECT_EQ(info_.OpenChecked(), 0xA002u);
  EXPECT_FALSE(info_.FindFile(L"other.txt", &entry));
}

TEST_F(PackageInfoTest, AHoldOfAnotherFileOrSignatureThanTheRecordsIsLetGoAndTheCurrentPackageChecked) {
  info_.latest.versions = {{0x9, 1}};
  const std::wstring first = info_.GetFileName();
  WriteFileBytes(first, OneEntryPackage(L"first.txt", 1, &info_.latest));
  ASSERT_EQ(info_.OpenChecked(), 0u);
  struct Probe : HeldPackageReader {
    explicit Probe(bool* gone) : gone(gone) {}
    ~Probe() override { *gone = true; }
    bool* gone;
  };
  bool gone = false;
  info_.KeepReader(std::make_unique<Probe>(&gone));
  ASSERT_NE(info_.Reader(), nullptr);
  ASSERT_EQ(info_.OpenChecked(), 0u);
  EXPECT_NE(info_.Reader(), nullptr) << "the same package stays held with its reader";

  // The package moved to another folder, as the setup folder takes it.
  ASSERT_TRUE(CreateDirectoryW(L"C:\\pkgs\\setup", nullptr));
  info_.folder = L"C:\\pkgs\\setup";
  const std::wstring second = info_.GetFileName();
  WriteFileBytes(second, OneEntryPackage(L"second.txt", 2, &info_.latest));
  ASSERT_EQ(info_.OpenChecked(), 0u);
  EXPECT_TRUE(gone) << "the reader of the file let go goes with it";
  EXPECT_EQ(info_.Reader(), nullptr);
  FileEntry entry;
  EXPECT_TRUE(info_.FindFile(L"second.txt", &entry));
  EXPECT_FALSE(info_.FindFile(L"first.txt", &entry));
  EXPECT_TRUE(DeleteFileW(first.c_str())) << "the first file is no longer held: " << GetLastError();
  EXPECT_FALSE(DeleteFileW(second.c_str())) << "the current one is";

  // The same file under a record that names another signature: checked again, and refused.
  info_.latest.signature[0] ^= 1;
  EXPECT_EQ(info_.OpenChecked(), 0xA002u);
  EXPECT_EQ(info_.HeldFile(), nullptr);
  EXPECT_FALSE(info_.FindFile(L"second.txt", &entry));
  EXPECT_TRUE(DeleteFileW(second.c_str())) << GetLastError();
  // Nothing held: a reader offered now is not kept.
  gone = false;
  info_.KeepReader(std::make_unique<Probe>(&gone));
  EXPECT_TRUE(gone);
  EXPECT_EQ(info_.Reader(), nullptr);
}

TEST_F(PackageInfoTest, APackageThatFailsItsCheckIsRefusedAndNotHeld) {
  info_.latest.versions = {{0x8, 1}};
  const std::wstring path = info_.GetFileName();
  std::vector<PackageEntryData> items(1);
  items[0].entry.name = L"a.txt";
  items[0].data = {7, 7, 7};
  const std::vector<std::uint8_t> unsigned_package = BuildPackageFile(items);
  std::vector<std::uint8_t> damaged = OneEntryPackage(L"a.txt", 3, &info_.latest);
  damaged[damaged.size() / 2] ^= 0x10;
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool write;
    std::uint32_t code;
  } cases[] = {
      {"no file", {}, false, ERROR_FILE_NOT_FOUND},
      {"unsigned", unsigned_package, true, 0xA002},
      {"signed by the record, then changed", damaged, true, 0xA002},
      {"signed, another signature than the record's", OneEntryPackage(L"a.txt", 4, nullptr), true, 0xA002},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(path.c_str());
    if (c.write) WriteFileBytes(path, c.bytes);
    EXPECT_EQ(info_.OpenChecked(), c.code);
    EXPECT_EQ(info_.HeldFile(), nullptr);
    FileEntry entry;
    EXPECT_FALSE(info_.FindFile(L"a.txt", &entry));
    EXPECT_TRUE(info_.files.empty());
  }
}

TEST_F(PackageInfoTest, InstalledPartFilesOfOldProgramsCarryTheBuildAlone) {
  struct Case {
    const wchar_t* type;
    std::uint32_t version;
    const wchar_t* file;
  };
  const Case cases[] = {
      {L"setup", (10u << 24) + (3u << 16) + 0x1234, L"part-setup-1234.vpx"},
      {L"setup", (10u << 24) + (4u << 16) + 0x1234, L"part-setup-a041234.vpx"},
      {L"program", (9u << 24) + 0x10, L"part-setup-10.vpx"},
      {L"other", (9u << 24) + 0x10, L"part-setup-9000010.vpx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PartInfo part;
    part.folder = L"C:\\pkgs";
    part.installed.type = c.type;
    part.installed.name = L"setup";
    part.installed.version = c.version;
    EXPECT_FALSE(part.IsInstalledPartVpuOkay());
    EXPECT_EQ(part.GetFileName(true), c.file);
    WriteFileBytes(std::wstring(L"C:\\pkgs\\") + c.file, SignedBytes("part"));
    EXPECT_TRUE(part.IsInstalledPartVpuOkay());
  }
  PartInfo fresh;
  EXPECT_EQ(fresh.latest.version, 0xFFFFFFFFu);
  EXPECT_EQ(fresh.GetFileName(false), L"part--ffffffff.vpx");
}

}  // namespace
}  // namespace plx::mervik
