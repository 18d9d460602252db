// Releases with diffs: the builder writes a diff per older version with the record method each entry's kind
// asks for (or the one given), lists its size in the part description, and every diff, alone or in a chain,
// rebuilds the signed package the part description records.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/signing/signature_check.h"
#include "packages/formats/chunk_stream.h"
#include "packages/diff/diff_format.h"
#include "packages/diff/name_pool.h"
#include "packages/diff/pkg_diff.h"
#include "packages/formats/package_file.h"
#include "packages/formats/packed_file.h"
#include "packages/descriptions/pkg_product.h"
#include "tests/support/machine_fixture.h"
#include "tools/repo/release_builder.h"
#include "tools/sign/host_files.h"

namespace plx::repo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each key becomes twelve bytes: the key, three times the key and a constant 7. {1, 4} gives 1, 3,
// 7, 4, 12, 7 as 32-bit values. Nothing here sorts, so callers must pass the keys in ascending
// order.
Bytes SortedRecords(std::initializer_list<std::uint32_t> keys) {
  Bytes out;
  for (const std::uint32_t k : keys) {
    mervik::AppendLe32(out, k);
    mervik::AppendLe32(out, k * 3);
    mervik::AppendLe32(out, 7);
  }
  return out;
}

// One writer takes all strings in turn, so the order of the argument is the order in the pool. The
// callers pass ascending names.
Bytes Pool(const std::vector<std::string>& strings) {
  Bytes out;
  mervik::NamePoolWriter writer(out);
  for (const auto& s : strings) writer.Write(s);
  return out;
}

// Repeatable filler: a byte depends on the seed and its index alone, so two calls with one seed
// agree over their common length. Values run from seed to seed + 60, and the i / 97 term shifts
// the pattern after each 97 bytes. With 'a' (97), index 1 gives 97 + 13 = 110 and index 97 gives
// 97 + 1262 % 61 = 139.
Bytes Program(char seed, std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(seed + (i * 13 + i / 97) % 61);
  return bytes;
}

// The methods the records of a diff use: "unchanged", "stored", "merge", "pool", "bsdiff", "program".
std::set<std::string> MethodsOf(Bytes diff) {
  // The diff is taken by value because CMFile wants a writable pointer; header.content points into
  // the same bytes, which is why the cast below is sound.
  std::set<std::string> methods;
  mervik::CMFile file(diff.data(), std::uint32_t(diff.size()));
  mervik::DiffHeader header;
  EXPECT_EQ(mervik::ReadDiffHeader(file, &header), 0u);
  mervik::CMFile records(const_cast<std::uint8_t*>(header.content), header.content_length);
  while (records.Position() < header.content_length) {
    mervik::DiffRecord record;
    // A record that does not read ends the walk, so a broken diff cannot loop forever; the set
    // then holds the methods seen up to there.
    if (mervik::ReadDiffRecord(records, &record) != 0) break;
    // The order of the tests matters: an empty payload counts as unchanged whatever its flags, and
    // a record with several flags gets the first name that matches. "program" is what remains when
    // none of the tested flags is set.
    methods.insert(record.packed_length == 0                ? "unchanged"
                   : record.flags & 1                         ? "stored"
                   : record.flags & mervik::kDiffDbtg         ? "merge"
                   : record.flags & mervik::kDiffDbmap        ? "pool"
                   : record.flags & mervik::kDiffBs           ? "bsdiff"
                                                              : "program");
  }
  return methods;
}

class ReleaseDiffs : public testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    src_ = machine().root() / "src";
    for (const char* v : {"v1", "v2", "v3"}) std::filesystem::create_directories(src_ / v);
    Write("v1/same.txt", Bytes(300, 's'));
    Write("v1/table.dat", SortedRecords({1, 4, 9, 16}));
    Write("v1/names.map", Pool({"alpha", "alphabet", "beta", "gamma"}));
    Write("v1/prog.exe", Program('a', 20000));
    Write("v1/readme.txt", Program('r', 5000));
    Write("v2/same.txt", Bytes(300, 's'));
    Write("v2/added.txt", Bytes(40, 'n'));
    Write("v2/table.dat", SortedRecords({1, 5, 9, 16, 25}));
    Write("v2/names.map", Pool({"alpha", "alphabetic", "beta", "delta", "gamma"}));
    // The insertion makes the file 20300 bytes long and moves everything from offset 7000 on by
    // 300, so old and new bytes match again at a shifted position.
    Bytes prog = Program('a', 20000);
    prog.insert(prog.begin() + 7000, 300, 0x90);
    Write("v2/prog.exe", prog);
    Bytes readme = Program('r', 5000);
    readme[10] = 'X';
    Write("v2/readme.txt", readme);
    Write("v3/same.txt", Bytes(300, 's'));
    // The third version drops names.map and readme.txt, so a diff towards it must cope with
    // entries that disappear.
    Write("v3/table.dat", SortedRecords({5, 9, 36}));
    Write("v3/prog.exe", Program('b', 21000));
  }
  void Write(const std::string& name, const Bytes& bytes) { sign::write_all((src_ / name).string(), bytes); }

  std::vector<built_file> Build(const std::string& text) {
    // The stream is a temporary that closes at the end of the statement. The text is therefore on
    // disk before parse_release opens it.
    std::ofstream(src_ / "release.txt") << text;
    return build_release(parse_release(src_ / "release.txt"));
  }
  // The result refers into `files`, which must outlive it. A missing name is recorded as a failure
  // and the first file stands in, so `files` must not be empty.
  static const built_file& Named(const std::vector<built_file>& files, const std::wstring& name) {
    for (const built_file& f : files) {
      if (f.name == name) return f;
    }
    ADD_FAILURE() << "no file " << std::string(name.begin(), name.end());
    return files.front();
  }
  // Writes the release into a machine folder and returns the core package's record from its part.
  mervik::PackageRecord Publish(const std::vector<built_file>& files, const std::string& folder) {
    std::filesystem::create_directories(machine().host_c(folder));
    for (const built_file& f : files) sign::write_all((machine().host_c(folder) / f.name).string(), f.bytes);
    mervik::PkgPart part;
    // The specs here all declare part pgm with version 1, so the name is fixed although the
    // package version changes.
    const std::wstring path = L"C:\\" + std::wstring(folder.begin(), folder.end()) + L"\\part-pgm-1.vpx";
    EXPECT_EQ(part.Load(path.c_str()), 0u);
    return part.packages.at(L"core");
  }

  static std::string V1(const std::string& extra = "") {
    return "part program pgm 1\npackage core 0x21\nfile v1/same.txt same.txt\nfile v1/table.dat table.dat DIFFDBTG\n"
           "file v1/names.map names.map DIFFDBMAP\nfile v1/prog.exe prog.exe DIFFBS\n"
           "file v1/readme.txt readme.txt DIFFSTD\n" + extra;
  }
  // The diff lines go last because a diff statement belongs to the package opened before it.
  static std::string V2(const std::string& diffs) {
    return "part program pgm 1\npackage core 0x22\nfile v2/same.txt same.txt\nfile v2/added.txt added.txt\n"
           "file v2/table.dat table.dat DIFFDBTG\nfile v2/names.map names.map DIFFDBMAP\n"
           "file v2/prog.exe prog.exe DIFFBS\nfile v2/readme.txt readme.txt DIFFSTD\n" + diffs;
  }

  std::filesystem::path src_;
};

TEST_F(ReleaseDiffs, EveryRecordMethodRebuildsTheSignedPackageThePartRecords) {
  const auto v1 = Build(V1());
  Publish(v1, "rel1");
  // The builder reads the older package from the folder of release.txt, under the name the diff
  // statement gives.
  sign::write_all((src_ / "core-21.vpx").string(), Named(v1, L"core-21.vpx").bytes);
  const struct {
    const char* method;
    std::set<std::string> uses;
  } cases[] = {
      {"kind", {"unchanged", "stored", "merge", "pool", "bsdiff", "program"}},
      {"stored", {"unchanged", "stored"}},
      {"program", {"unchanged", "stored", "program"}},
      {"bsdiff", {"unchanged", "stored", "program", "bsdiff"}},
  };
  // same.txt is unchanged and added.txt has no older entry to build on, so "unchanged" and
  // "stored" are expected in each row. Only the "kind" row lets the DIFFDBTG and DIFFDBMAP entries
  // choose merge and pool.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    const auto v2 = Build(V2(std::string("diff 0x21 core-21.vpx ") + c.method + "\n"));
    const Bytes& diff = Named(v2, L"core-21-22.vpx").bytes;
    EXPECT_EQ(MethodsOf(diff), c.uses);
    const mervik::PackageRecord record = Publish(v2, "rel2");
    // The release's own version comes first, then the older one with the byte count of its diff.
    ASSERT_EQ(record.versions.size(), 2u);
    EXPECT_EQ(record.versions[0].version, 0x22u);
    EXPECT_EQ(record.versions[1], (mervik::PackageVersion{0x21, std::uint32_t(diff.size())}));

    mervik::PkgDiff storage;
    ASSERT_EQ(storage.Init(L"C:\\rel1\\core-21.vpx"), 0u);
    ASSERT_EQ(storage.ApplyDiff(diff), 0u);
    ASSERT_EQ(storage.Save(L"C:\\rel1\\core-22.vpx", record.signature), 0u);
    EXPECT_TRUE(root::DSA_FileVerifyWithSigCompare(L"C:\\rel1\\core-22.vpx", record.signature.data(), nullptr, 2,
                                                   nullptr, nullptr, nullptr));
    // The rebuilt file is the full package of the release once that is unpacked.
    Bytes full = Named(v2, L"core-22.vpx").bytes;
    // Save writes the unpacked form while the builder delivers the packed one, so the built file
    // is unpacked before the bytes are compared.
    mervik::UnpackBufferInPlace(full);
    EXPECT_TRUE(sign::read_all((machine().host_c("rel1") / "core-22.vpx").string()) == full);
  }
}

TEST_F(ReleaseDiffs, AChainOfDiffsLeadsFromTheOldestVersionToTheNewest) {
  const auto v1 = Build(V1());
  sign::write_all((src_ / "core-21.vpx").string(), Named(v1, L"core-21.vpx").bytes);
  const auto v2 = Build(V2(""));
  sign::write_all((src_ / "core-22.vpx").string(), Named(v2, L"core-22.vpx").bytes);
  Publish(v1, "installed");
  // Versions are listed newest first, and each diff leads to the version named before it: 0x22
  // goes to 0x23, and 0x21 goes to 0x22 rather than straight to 0x23.
  const auto v3 = Build("part program pgm 1\npackage core 0x23\nfile v3/same.txt same.txt\n"
                        "file v3/table.dat table.dat DIFFDBTG\nfile v3/prog.exe prog.exe DIFFBS\n"
                        "diff 0x22 core-22.vpx\ndiff 0x21 core-21.vpx program\n");
  const mervik::PackageRecord record = Publish(v3, "rel3");
  ASSERT_EQ(record.versions.size(), 3u);
  EXPECT_EQ(record.versions[1].version, 0x22u);
  EXPECT_EQ(record.versions[2].version, 0x21u);
  EXPECT_EQ(record.versions[2].size, Named(v3, L"core-21-22.vpx").bytes.size());
  mervik::PkgDiff storage;
  ASSERT_EQ(storage.Init(L"C:\\installed\\core-21.vpx"), 0u);
  // Both diffs are applied in memory, oldest step first. The signature is checked once, in Save,
  // against the final package.
  ASSERT_EQ(storage.ApplyDiff(Named(v3, L"core-21-22.vpx").bytes), 0u);
  ASSERT_EQ(storage.ApplyDiff(Named(v3, L"core-22-23.vpx").bytes), 0u);
  EXPECT_EQ(storage.Save(L"C:\\installed\\core-23.vpx", record.signature), 0u);
  // Applied out of order the chain cannot reach the recorded package.
  mervik::PkgDiff wrong;
  ASSERT_EQ(wrong.Init(L"C:\\installed\\core-21.vpx"), 0u);
  const DWORD applied = wrong.ApplyDiff(Named(v3, L"core-22-23.vpx").bytes);
  // Either outcome is accepted: the diff is refused at once, or it applies and Save rejects the
  // result. Save runs only when ApplyDiff returned 0.
  EXPECT_TRUE(applied != 0 || wrong.Save(L"C:\\installed\\wrong-23.vpx", record.signature) == mervik::kErrorDiffSignature)
      << applied;
}

TEST_F(ReleaseDiffs, BadDiffStatementsNameTheirLine) {
  EXPECT_THROW(Build("part program pgm 1\ndiff 0x21 core-21.vpx\n"), std::runtime_error);
  try {
    // The diff statement is the third line, which the message must name.
    Build("part program pgm 1\npackage core 2\ndiff 1 old.vpx fastest\n");
    ADD_FAILURE() << "an unknown method was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
  }
  // The name is lowercased and the versions are written in hex without a prefix: 0x2E becomes 2e.
  EXPECT_EQ(diff_file_name(L"Core", 0x2E, 0x2F), L"core-2e-2f.vpx");
}

}  // namespace
}  // namespace plx::repo
