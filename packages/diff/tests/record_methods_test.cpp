// Diff application in memory, record by record: each method on small vectors (the unchanged copy, the stored
// region, RMerge, the pool step, a copy/insert program and a BSDIFF40 patch), the header's forms, and every
// refusal with its code: malformed and truncated diffs, regions past either package, a new size beyond the
// cap, bad pool arguments. A failed diff leaves the old package as it was.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "packages/formats/chunk_stream.h"
#include "packages/diff/diff_format.h"
#include "packages/diff/name_pool.h"
#include "packages/diff/pkg_diff.h"
#include "packages/formats/package_file.h"
#include "tools/repo/diff_encoders.h"
#include "tools/repo/diff_file_writer.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using Bytes = std::vector<std::uint8_t>;
using repo::append_sub_record;
using repo::diff_file;
using repo::diff_record;

Bytes Text(const std::string& text) { return {text.begin(), text.end()}; }

Bytes Record12(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  Bytes out;
  AppendLe32(out, a);
  AppendLe32(out, b);
  AppendLe32(out, c);
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Indices(std::initializer_list<std::uint32_t> indices) {
  Bytes out;
  for (const std::uint32_t i : indices) AppendLe32(out, i);
  return out;
}

Bytes Pool(const std::vector<std::string>& strings) {
  Bytes out;
  NamePoolWriter writer(out);
  for (const auto& s : strings) writer.Write(s);
  return out;
}

diff_record Make(std::uint32_t flags, std::uint32_t old_offset, std::uint32_t old_length, std::uint32_t new_offset,
                 std::uint32_t new_length, Bytes data) {
  diff_record r;
  r.flags = flags;
  r.old_offset = old_offset;
  r.old_length = old_length;
  r.new_offset = new_offset;
  r.new_length = new_length;
  r.inflated = std::move(data);
  return r;
}

diff_record Unchanged(std::uint32_t old_offset, std::uint32_t new_offset, std::uint32_t length) {
  diff_record r;
  r.unchanged = true;
  r.old_offset = old_offset;
  r.new_offset = new_offset;
  r.unpacked_length = length;
  return r;
}

Bytes Diff(std::uint32_t new_size, std::vector<diff_record> records, std::uint8_t version = 3) {
  diff_file diff;
  diff.version = version;
  diff.new_size = new_size;
  diff.signature = Bytes(version == 3 ? 64 : 40, 0x5C);
  diff.records = std::move(records);
  return repo::write_diff_file(diff);
}

struct Rebuilt {
  DWORD code;
  Bytes content;
  Bytes signature;
};

Rebuilt Apply(const Bytes& old_package, const Bytes& diff) {
  Rebuilt r{0, {}, {}};
  r.code = RebuildFromDiff(old_package, diff, &r.content, &r.signature);
  return r;
}

Bytes Old() {
  Bytes old(200);
  for (std::size_t i = 0; i < old.size(); ++i) old[i] = std::uint8_t(i);
  return old;
}

class RecordMethods : public ::testing::Test {
 protected:
  void SetUp() override { log::testing::calls().clear(); }
  bool Logged(const std::string& text) const {
    for (const auto& call : log::testing::calls_snapshot()) {
      if (call.text == text && call.site.starts_with("diffsto|")) return true;
    }
    return false;
  }
};

TEST_F(RecordMethods, UnchangedStoredAndProgramRecordsBuildTheirRegions) {
  const Bytes old_package = Old();
  // Packed length 0: old bytes 100 to 149 to new offset 10.
  Rebuilt r = Apply(old_package, Diff(60, {Unchanged(100, 10, 50)}));
  ASSERT_EQ(r.code, 0u);
  EXPECT_EQ(Bytes(r.content.begin() + 10, r.content.end()), Bytes(old_package.begin() + 100, old_package.begin() + 150));
  EXPECT_EQ(r.signature, Bytes(64, 0x5C));
  // Stored: the inflated bytes themselves.
  r = Apply(old_package, Diff(8, {Make(kDiffRecordStored, 0, 0, 2, 0, Text("abc"))}));
  ASSERT_EQ(r.code, 0u);
  EXPECT_EQ(r.content, (Bytes{0, 0, 'a', 'b', 'c', 0, 0, 0}));
  // A program: insert "xy", copy 3 at the cursor, forward 10 and copy 2, back 5 and copy 1; cut at 7 bytes.
  const Bytes program{2 << 2 | 0, 'x', 'y', 3 << 2 | 3, 2 << 2 | 1, 10, 1 << 2 | 2, 5, 0};
  r = Apply(old_package, Diff(10, {Make(kDiffStd, 50, 100, 1, 7, program)}));
  ASSERT_EQ(r.code, 0u);
  EXPECT_EQ(r.content, (Bytes{0, 'x', 'y', 50, 51, 52, 63, 64, 0, 0}));
}

TEST_F(RecordMethods, RMergeOfTheWorkedExamples) {
  const Bytes a = Record12(1, 0, 0), b = Record12(2, 5, 0), b2 = Record12(2, 6, 0), c = Record12(3, 0, 0);
  const Bytes old_package = Cat({Bytes(4, 0xAA), a, b, c});
  auto lists = [](const Bytes& inserts, const Bytes& deletes) {
    Bytes data;
    append_sub_record(data, 0, 0, inserts);
    append_sub_record(data, 1, 0, deletes);
    return data;
  };
  const struct {
    const char* name;
    Bytes inserts, deletes, expected;
  } cases[] = {
      {"B replaced by B'", b2, Indices({1}), Cat({a, b2, c})},
      {"an equal insert after the old one", b, {}, Cat({a, b, b, c})},
      {"nothing to merge: the old region unchanged", {}, {}, Cat({a, b, c})},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const Rebuilt r = Apply(old_package, Diff(48, {Make(kDiffDbtg, 4, 36, 0, 48, lists(k.inserts, k.deletes))}));
    ASSERT_EQ(r.code, 0u);
    EXPECT_EQ(Bytes(r.content.begin(), r.content.begin() + std::ptrdiff_t(k.expected.size())), k.expected);
  }
  // Merged output past the record's new region.
  EXPECT_EQ(Apply(old_package, Diff(48, {Make(kDiffDbtg, 4, 36, 0, 36, lists(b, {}))})).code, kErrorBadDiff);
  EXPECT_TRUE(Logged("ApplyDiff: RMerge can't process dat diffs"));
  // The unchanged copy of an empty merge is bound by the new size too.
  EXPECT_EQ(Apply(old_package, Diff(40, {Make(kDiffRecordMerge, 4, 36, 8, 0, lists({}, {}))})).code, kErrorBadDiff);
  EXPECT_TRUE(Logged("ApplyDiff: writing past end of package / unchanged dat file (8+36>40)"));
}

Bytes PoolData(const Bytes& pool_diff, const Bytes& replaced) {
  Bytes data;
  append_sub_record(data, 0, 0, pool_diff);
  append_sub_record(data, 1, 3, replaced);
  return data;
}

TEST_F(RecordMethods, PoolStepMergesTheWorkedExamplesAndChecksTheSize) {
  const Bytes expected = Pool({"abc", "abe"});
  for (const char* last : {"abd", "abf"}) {
    SCOPED_TRACE(last);
    const Bytes old_pool = Pool({"abc", last});
    const Bytes old_package = Cat({Text("zz"), old_pool});
    const Rebuilt r = Apply(old_package, Diff(10, {Make(kDiffDbmap, 2, std::uint32_t(old_pool.size()), 3,
                                                        std::uint32_t(expected.size()), PoolData(Pool({"abe"}), Indices({1})))}));
    ASSERT_EQ(r.code, 0u);
    EXPECT_EQ(Bytes(r.content.begin() + 3, r.content.begin() + 3 + std::ptrdiff_t(expected.size())), expected);
  }
  // One byte more expected than merged: 11, both sizes logged.
  const Bytes old_pool = Pool({"abc", "abd"});
  const Rebuilt r = Apply(old_pool, Diff(10, {Make(kDiffDbmap, 0, std::uint32_t(old_pool.size()), 0,
                                                   std::uint32_t(expected.size() + 1), PoolData(Pool({"abe"}), Indices({1})))}));
  EXPECT_EQ(r.code, 11u);
  EXPECT_TRUE(Logged("ApplyDiff: incorrect namepool size after diff 6 != 5"));
  EXPECT_TRUE(Logged("ApplyDiff: plxscnPreparePool2 failed, code 11"));
}

TEST_F(RecordMethods, BadPoolArgumentsAndDamagedPoolsFailTheRecord) {
  const Bytes old_pool = Pool({"abc", "abd"});
  const auto length = std::uint32_t(old_pool.size());
  Bytes only_pool;
  append_sub_record(only_pool, 0, 0, Pool({"x"}));
  append_sub_record(only_pool, 0, 3, Pool({"y"}));
  Bytes empty_signature;
  append_sub_record(empty_signature, 0, 0, {});
  append_sub_record(empty_signature, 1, 0, {});
  append_sub_record(empty_signature, 2, 0, {});
  Bytes with_signature;
  append_sub_record(with_signature, 0, 0, {});
  append_sub_record(with_signature, 1, 0, {});
  append_sub_record(with_signature, 2, 0, {1, 2});
  Bytes bad_slot;
  append_sub_record(bad_slot, 3, 0, {});
  Bytes cut = PoolData({}, {});
  cut.resize(cut.size() - 1);
  const struct {
    const char* name;
    diff_record record;
    DWORD code;
  } cases[] = {
      {"old pool of length 0", Make(kDiffDbmap, 0, 0, 0, 5, PoolData({}, {})), 160},
      {"no old pool", Make(kDiffDbmap, kNoRegion, 4, 0, 5, PoolData({}, {})), 160},
      {"a pool diff without replaced list", Make(kDiffDbmap, 0, length, 0, 5, only_pool), 160},
      {"an empty signature diff", Make(kDiffDbmap, 0, length, 0, 5, empty_signature), 160},
      {"a signature diff", Make(kDiffDbmap, 0, length, 0, 5, with_signature), 8},
      {"a slot beyond 2", Make(kDiffDbmap, 0, length, 0, 5, bad_slot), kErrorBadDiff},
      {"a sub-record past the data", Make(kDiffDbmap, 0, length, 0, 5, cut), 8},
      {"a damaged pool diff", Make(kDiffDbmap, 0, length, 0, 5, PoolData({0x01, 'x'}, {})), kErrorPoolMerge},
      {"the old pool past the old package", Make(kDiffDbmap, 2, length, 0, 5, PoolData({}, {})), kErrorBadDiff},
      {"pool signature fields, read and not used", Make(0x10, 0, length, 0, length, PoolData({}, {})), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Apply(old_pool, Diff(10, {c.record})).code, c.code);
  }
  EXPECT_TRUE(Logged("ApplyDiff: !(!pbSigDif || newSig.pData)."));
}

TEST_F(RecordMethods, BsdiffRecordsPatchTheirOldRegion) {
  const Bytes old_package = Cat({Text("HEAD"), Text("version one of the program text")});
  const Bytes new_region = Text("version two of the program text, longer");
  const Bytes patch = repo::run_bsdiff(Bytes(old_package.begin() + 4, old_package.end()), new_region);
  for (const std::uint32_t flags : {kDiffBs, kDiffPe2}) {
    const Rebuilt r = Apply(old_package, Diff(50, {Make(flags, 4, std::uint32_t(old_package.size() - 4), 10,
                                                        std::uint32_t(new_region.size()), patch)}));
    ASSERT_EQ(r.code, 0u) << flags;
    EXPECT_EQ(Bytes(r.content.begin() + 10, r.content.begin() + 10 + std::ptrdiff_t(new_region.size())), new_region);
  }
  // A new region too small for the patch's new size: the applier's 87.
  EXPECT_EQ(Apply(old_package, Diff(50, {Make(kDiffBs, 4, 31, 10, 5, patch)})).code, 87u);
  EXPECT_TRUE(Logged("ApplyDiff: ApplyBspatch failed, return code 87"));
}

TEST_F(RecordMethods, RegionsPastEitherPackageAreRefusedAndNothingIsKept) {
  const Bytes old_package = Old();  // 200 bytes
  Bytes merge_lists;
  append_sub_record(merge_lists, 0, 0, Record12(1, 1, 1));
  append_sub_record(merge_lists, 1, 0, {});
  const Bytes program{1 << 2 | 3, 0};
  const struct {
    const char* name;
    diff_record record;
    std::string logged;
  } cases[] = {
      {"unchanged copy from past the old end", Unchanged(190, 0, 20), "ApplyDiff: reading past end of old package (190+20>200)"},
      {"unchanged copy with an offset that would wrap", Unchanged(0xFFFFFFF0, 0, 0x20),
       "ApplyDiff: reading past end of old package (4294967280+32>200)"},
      {"merge of records past the old end", Make(kDiffDbtg, 192, 12, 0, 24, merge_lists),
       "ApplyDiff: reading past end of old package (192+12>200)"},
      {"program reading past the old end", Make(kDiffStd, 100, 101, 0, 1, program),
       "ApplyDiff: reading past end of old package (100+101>200)"},
      {"patch of a region past the old end", Make(kDiffBs, 150, 60, 0, 1, Text("BSDIFF40")),
       "ApplyDiff: reading past end of old package (150+60>200)"},
      {"unchanged copy past the new end", Unchanged(0, 90, 20), "ApplyDiff: writing past end of package (90+20>100)"},
      {"stored past the new end", Make(kDiffRecordStored, 0, 0, 98, 0, Text("abc")),
       "ApplyDiff: writing past end of package (98+3>100)"},
      {"program into a region past the new end", Make(kDiffStd, 0, 10, 95, 10, program),
       "ApplyDiff: writing past end of package (95+10>100)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log::testing::calls().clear();
    const Rebuilt r = Apply(old_package, Diff(100, {Unchanged(0, 0, 10), c.record}));
    EXPECT_EQ(r.code, kErrorBadDiff);
    EXPECT_TRUE(r.content.empty() && r.signature.empty()) << "nothing handed out";
    EXPECT_TRUE(Logged(c.logged)) << c.logged;
  }
  // A copy/insert program that leaves its old region or never ends.
  for (const Bytes& bad : {Bytes{11 << 2 | 3, 0}, Bytes{1 << 2 | 2, 1, 0}, Bytes{2 << 2 | 0, 'x'}, Bytes{1 << 2 | 3},
                           Bytes{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}}) {
    EXPECT_EQ(Apply(old_package, Diff(100, {Make(kDiffStd, 0, 10, 0, 10, bad)})).code, kErrorBadDiff);
  }
  EXPECT_TRUE(Logged("ApplyDiff: CDiffR::PerformDiff failed"));
}

TEST_F(RecordMethods, MalformedAndTruncatedDiffsAreRefused) {
  const Bytes old_package = Old();
  const Bytes good = Diff(60, {Unchanged(100, 10, 50), Make(kDiffRecordStored, 0, 0, 0, 0, Text("abc"))});
  ASSERT_EQ(Apply(old_package, good).code, 0u);
  Bytes bad_magic = good;
  bad_magic[3] ^= 1;
  Bytes long_signature = good;
  long_signature[25] = 65;  // the signature length of version 3
  Bytes huge = good;
  huge[21] = 0xF0, huge[22] = 0xFF, huge[23] = 0xFF, huge[24] = 0xFF;  // new size 0xFFFFFFF0
  Bytes bad_zlib = good;
  bad_zlib[bad_zlib.size() - 3] ^= 0xFF;
  const struct {
    const char* name;
    Bytes diff;
    DWORD code;
  } cases[] = {
      {"empty", {}, 8},
      {"bad magic", bad_magic, kErrorBadDiff},
      {"signature longer than 64 bytes", long_signature, kErrorBadDiff},
      {"header cut in its signature", Bytes(good.begin(), good.begin() + 40), 8},
      {"records longer than the diff", Bytes(good.begin(), good.end() - 1), 8},
      {"new size beyond the cap", huge, 8},
      {"data that does not inflate", bad_zlib, kErrorBadDiff},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Apply(old_package, c.diff).code, c.code);
  }
  // Records cut short: the content length says less than the last record needs.
  Bytes cut = Diff(60, {Unchanged(100, 10, 50)});
  const std::size_t content_length_at = 16 + 1 + 4 + 4 + 4 + 64;
  cut[content_length_at] = std::uint8_t(cut[content_length_at] - 4);
  cut.resize(cut.size() - 4);
  EXPECT_EQ(Apply(old_package, cut).code, 8u);
  // A record claiming more inflated bytes than its zlib stream can give is refused before allocating them.
  Bytes claim = Diff(60, {Make(kDiffRecordStored, 0, 0, 0, 0, Text("abcdef"))});
  const std::size_t unpacked_at = content_length_at + 4 + 5 * 4;
  claim[unpacked_at + 2] = 0x40;  // about 4 MiB from a stream of some 14 bytes
  EXPECT_EQ(Apply(old_package, claim).code, 8u);
  // A record whose data passes the records' end.
  Bytes past = Diff(60, {Make(kDiffRecordStored, 0, 0, 0, 0, Text("abcdef"))});
  past[content_length_at + 4 + 5 * 4 + 4] += 100;  // its packed length
  EXPECT_EQ(Apply(old_package, past).code, 8u);
  EXPECT_TRUE(Logged("ApplyDiff: new package size 4294967280 exceeds the limit 1073741824"));
}

TEST_F(RecordMethods, VersionTwoHeadersCarryA40ByteSignature) {
  Bytes diff = Diff(4, {Make(kDiffRecordStored, 0, 0, 0, 0, Text("abcd"))}, 2);
  const Rebuilt r = Apply(Old(), diff);
  ASSERT_EQ(r.code, 0u);
  EXPECT_EQ(r.signature, Bytes(40, 0x5C));
  // The four bytes after the new size are the signature's first, not a length, even when they read as 64.
  diff[25] = 64, diff[26] = 0, diff[27] = 0, diff[28] = 0;
  const Rebuilt again = Apply(Old(), diff);
  ASSERT_EQ(again.code, 0u);
  EXPECT_EQ(again.signature.size(), 40u);
  EXPECT_EQ(again.signature[0], 64);
}

TEST_F(RecordMethods, RecordsAfterAFailureStillRunAndTheLastCodeIsReturned) {
  const Bytes old_package = Old();
  const Bytes diff = Diff(20, {Unchanged(190, 0, 20), Make(kDiffStd, 0, 10, 0, 10, Bytes{1 << 2 | 3}),
                               Unchanged(0, 0, 5)});
  EXPECT_EQ(Apply(old_package, diff).code, kErrorBadDiff);
  EXPECT_TRUE(Logged("ApplyDiff: reading past end of old package (190+20>200)"));
  EXPECT_TRUE(Logged("ApplyDiff: CDiffR::PerformDiff failed"));
}

}  // namespace
}  // namespace plx::mervik
