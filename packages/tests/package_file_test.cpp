/*
 * Checks the package format from its directory down to the file classes that read it. Heads are
 * put together by hand, or whole packages by BuildPackageFile, then parsed, mapped or enumerated
 * and compared with what went in. The directory tests work on memory alone; those on the machine
 * fixture use its simulated disk. The last tests fix the contract of the memory and disk files:
 * short reads, reads at the end, refused blocks, and the position and error code left behind.
 */
#include "packages/formats/package_file.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "packages/formats/chunk_stream.h"
#include "packages/files/disk_file.h"
#include "packages/files/package_md5.h"
#include "packages/formats/packed_file.h"
#include "packages/tests/test_files.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

// A package head with the given count and directory chunks; H covers exactly the chunks.
std::vector<std::uint8_t> Head(std::uint32_t count, const ChunkWriter& chunks, std::size_t data_bytes = 0) {
  // The fixed part takes 16 bytes, so the first chunk's tag lies at 16 and its length at 20. With
  // one chunk of 12 bytes, H is 28; `data_bytes` follow behind H and are not counted in it.
  std::vector<std::uint8_t> out;
  AppendLe32(out, MakeTag("HLEN"));
  AppendLe32(out, static_cast<std::uint32_t>(16 + chunks.Bytes().size()));
  AppendLe32(out, MakeTag("FCNT"));
  AppendLe32(out, count);
  out.insert(out.end(), chunks.Bytes().begin(), chunks.Bytes().end());
  out.resize(out.size() + data_bytes, 0x5A);
  return out;
}

using test::WriteFileBytes;

TEST(PackageDirectoryTest, EntryFieldsFollowTheirChunks) {
  ChunkWriter chunks;
  chunks.AddU32(MakeTag("FLEN"), 99);  // before any FILE: belongs to no entry
  chunks.AddText(MakeTag("FILE"), L"bin\\a.dll");
  chunks.AddU32(MakeTag("FLEN"), 3);
  // Relative to the end of the directory: the parser adds H, so the entry's offset becomes H + 7.
  chunks.AddU32(MakeTag("OFFS"), 7);
  chunks.AddU32(MakeTag("TIME"), 0x80000000u);
  chunks.Add(MakeTag("FMD5"), std::vector<std::uint8_t>(16, 0xEE));
  chunks.AddU32(MakeTag("VERH"), 0x00050006);
  chunks.AddU32(MakeTag("VERL"), 0x00070008);
  // The first two names give 0x4 and 0x2 in some order, 0x6 together; matching is case-sensitive,
  // so the third adds nothing.
  chunks.AddBytes(MakeTag("DIFT"), "DIFFPE|DIFFSTD|diffbs");
  chunks.Add(MakeTag("ZZZZ"), std::vector<std::uint8_t>(1000, 0xAB));
  chunks.AddText(MakeTag("FILE"), L"\u00e9t\u00e9\U0001F600.txt");
  std::vector<std::uint8_t> tefl;
  AppendLe32(tefl, 0x1234);
  AppendLe32(tefl, 0x5678);
  // Two u32 values: the filter flags, which take precedence over a default, and an extra value.
  // The first entry has no TEFL and reports kDiffPeFilterFlags instead.
  chunks.Add(MakeTag("TEFL"), tefl);
  chunks.AddBytes(MakeTag("DIFT"), "DIFFPE2");
  chunks.Add(MakeTag("FMD5"), std::vector<std::uint8_t>(40, 0x11));
  const std::vector<std::uint8_t> bytes = Head(3, chunks, 64);
  const std::uint32_t header_length = ReadLe32(bytes.data() + 4);

  std::vector<PackageEntry> entries(7);  // surplus slots are dropped
  ASSERT_EQ(ParsePackageDirectory(bytes, entries), 0u);
  ASSERT_EQ(entries.size(), 3u);
  const PackageEntry& a = entries[0];
  EXPECT_EQ(a.name, L"bin\\a.dll");
  EXPECT_EQ(a.length, 3u);
  EXPECT_EQ(a.offset, header_length + 7);
  EXPECT_EQ(a.time, 0x80000000ull);
  EXPECT_EQ(a.version_high, 0x00050006u);
  EXPECT_EQ(a.version_low, 0x00070008u);
  EXPECT_EQ(a.kinds, 0x6u) << "the lower-case name counts nothing";
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a.digest[i], 0xEE);
  for (int i = 16; i < 32; ++i) EXPECT_EQ(a.digest[i], 0) << i;
  EXPECT_TRUE(a.IsFiltered());
  EXPECT_EQ(a.FilterFlags(), kDiffPeFilterFlags);

  const PackageEntry& b = entries[1];
  EXPECT_EQ(b.name, L"\u00e9t\u00e9\U0001F600.txt");
  EXPECT_EQ(b.length, 0u) << "the unknown chunk of the first entry was skipped whole";
  EXPECT_EQ(b.kinds, kDiffPe2);
  EXPECT_EQ(b.FilterFlags(), 0x1234u);
  EXPECT_EQ(b.filter_extra, 0x5678u);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(b.digest[i], 0x11) << "a long digest fills the 32 bytes only";

  // The count promises three entries but only two FILE chunks exist. The third slot keeps its
  // defaults, with an offset of 0 rather than H.
  EXPECT_EQ(entries[2].name, L"");
  EXPECT_EQ(entries[2].length, 0u);
  EXPECT_EQ(entries[2].offset, 0u);
}

TEST(PackageDirectoryTest, FileChunksBeyondTheCountAreDropped) {
  ChunkWriter chunks;
  for (const wchar_t* name : {L"one", L"two", L"three"}) {
    chunks.AddText(MakeTag("FILE"), name);
    chunks.AddU32(MakeTag("FLEN"), 5);
  }
  std::vector<PackageEntry> entries;
  // Three names against a count of 2: the surplus entry is no error, and its chunks must not land
  // in the last valid slot.
  ASSERT_EQ(ParsePackageDirectory(Head(2, chunks), entries), 0u);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].name, L"two");
}

TEST(PackageDirectoryTest, DamagedHeadsAndChunksAreRefused) {
  ChunkWriter one;
  one.AddText(MakeTag("FILE"), L"a");
  struct Case {
    const char* name;
    void (*damage)(std::vector<std::uint8_t>&);
  };
  // Byte positions follow from Head: 0 HLEN, 4 H, 8 FCNT, 12 the count, 16 the first chunk's tag
  // and 20 its length. The lambdas capture nothing, so they convert to plain function pointers.
  const Case cases[] = {
      {"no HLEN", [](std::vector<std::uint8_t>& b) { b[0] = 'h'; }},
      {"no FCNT", [](std::vector<std::uint8_t>& b) { b[8] = 'f'; }},
      {"cut in the head", [](std::vector<std::uint8_t>& b) { b.resize(12); }},
      {"H past the end", [](std::vector<std::uint8_t>& b) { b[4] = 0xFF; b[5] = 0xFF; }},
      {"H below the head", [](std::vector<std::uint8_t>& b) { b[4] = 8; b[5] = 0; }},
      {"count 2^32-1", [](std::vector<std::uint8_t>& b) { b[12] = b[13] = b[14] = b[15] = 0xFF; }},
      {"chunk length past the directory", [](std::vector<std::uint8_t>& b) { b[20] = 0x40; }},
      {"chunk length 4 GiB", [](std::vector<std::uint8_t>& b) { b[20] = b[21] = b[22] = b[23] = 0xFF; }},
      {"directory ends inside a chunk header",
       [](std::vector<std::uint8_t>& b) {
         // H and the buffer both grow by 4, so H still fits the file, but the 4 bytes left after
         // the last chunk cannot hold the 8 of a chunk header.
         b[4] = static_cast<std::uint8_t>(b[4] + 4);
         b.resize(b.size() + 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = Head(1, one);
    c.damage(bytes);
    std::vector<PackageEntry> entries;
    EXPECT_EQ(ParsePackageDirectory(bytes, entries), kErrorNotPacked);
  }
}

TEST(PackageDirectoryTest, DiffKindsRoundTrip) {
  // Empty and unknown names between the bars are passed over without spoiling the others.
  EXPECT_EQ(ParseDiffKinds("DIFFSTD|DIFFDBMAP|DIFFBS||nope|DIFFSLS"), kDiffStd | kDiffDbmap | kDiffBs | kDiffSls);
  EXPECT_EQ(ParseDiffKinds(""), 0u);
  const std::uint32_t all = 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x100 | 0x200 | 0x400 | 0x10000 | 0x20000 | 0x80000;
  // A bit that either direction does not know would be lost here, so both must cover every value
  // in `all`.
  EXPECT_EQ(ParseDiffKinds(FormatDiffKinds(all)), all);
}

TEST(PackageNamesTest, NamesOfPackagesAndTheProgramDescription) {
  // The version is written in lower-case hexadecimal without padding.
  EXPECT_EQ(MakePackageFileName(L"core", 0x1a2b), L"core-1a2b.vpx");
  EXPECT_EQ(MakePackageFileName(L"core", 0), L"core-0.vpx");
  EXPECT_EQ(MakeProgramProductFileName(), L"prod-pgm.vpx");
}

class PackageFileTest : public plx::testing::machine_test {};

TEST_F(PackageFileTest, BuiltPackagesMapAndEnumerateWithTheirData) {
  std::vector<PackageEntryData> items(3);
  items[0].entry.name = L"a.txt";
  items[0].data = {'a', 'b', 'c'};
  items[1].entry.name = L"empty";
  items[2].entry.name = L"sub\\b.bin";
  items[2].data.assign(5000, 7);
  items[2].entry.kinds = kDiffStd | kDiffPe;
  // Must run before the package is built, as the digest is stored in its directory. MD5 fills the
  // first 16 of the digest's 32 bytes.
  for (auto& item : items) ComputeMd5(item.data.data(), item.data.size(), item.entry.digest.data());
  std::vector<std::uint8_t> bytes = BuildPackageFile(items);
  bytes.insert(bytes.end(), 48, 0);  // stands in for a signature trailer
  WriteFileBytes(L"C:\\p.vpx", bytes);

  CMapFile map;
  std::vector<PackageEntry> entries;
  ASSERT_EQ(ReadPackageDirectory(map, L"C:\\p.vpx", entries), 0u);
  ASSERT_EQ(entries.size(), 3u);
  // A map that is already open refuses a second file. The loop below still uses `entries`, so the
  // refused call must leave them untouched.
  EXPECT_EQ(ReadPackageDirectory(map, L"C:\\p.vpx", entries), static_cast<std::uint32_t>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(map.LastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].name, items[i].entry.name);
    // Nothing in this test sets the offsets of `items`; BuildPackageFile writes them back while
    // laying out the file.
    EXPECT_EQ(entries[i].offset, items[i].entry.offset);
    EXPECT_EQ(entries[i].kinds, items[i].entry.kinds);
    // Widened before adding so that the sum cannot wrap in 32 bits, and fatal because the digest
    // below reads that range of the view.
    ASSERT_LE(std::size_t{entries[i].offset} + entries[i].length, map.GetSize());
    std::uint8_t digest[16];
    ComputeMd5(map.View() + entries[i].offset, entries[i].length, digest);
    EXPECT_TRUE(std::equal(digest, digest + 16, entries[i].digest.begin())) << i;
  }
  // The view is copy-on-write: changing it leaves the file alone.
  map.View()[entries[0].offset] = 'Z';
  map.Close();
  std::vector<std::string> seen;
  EXPECT_EQ(EnumeratePackageEntries(L"C:\\p.vpx",
                                    [&](const PackageEntry& entry, const std::uint8_t* data) -> std::uint32_t {
                                      seen.emplace_back(data ? std::string(data, data + std::min(entry.length, 3u))
                                                             : std::string("null"));
                                      // A value other than 0 stops the enumeration and becomes its
                                      // result, so the third entry is never visited and `seen`
                                      // ends with two items.
                                      return entry.name == L"empty" ? 77 : 0;
                                    }),
            77u);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "abc");

  EXPECT_EQ(EnumeratePackageEntries(L"C:\\missing.vpx", [](const PackageEntry&, const std::uint8_t*) { return 0u; }),
            static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
}

TEST_F(PackageFileTest, EntryDataOutsideTheFileIsHandedAsNull) {
  ChunkWriter chunks;
  chunks.AddText(MakeTag("FILE"), L"far");
  chunks.AddU32(MakeTag("FLEN"), 10);
  // Adding H exceeds 32 bits: with an H of 100 the sum would wrap to 84 and seem to lie inside the
  // file. The second entry has no OFFS, and its 4 bytes are exactly the data behind the directory.
  chunks.AddU32(MakeTag("OFFS"), 0xFFFFFFF0u);
  chunks.AddText(MakeTag("FILE"), L"near");
  chunks.AddU32(MakeTag("FLEN"), 4);
  WriteFileBytes(L"C:\\far.vpx", Head(2, chunks, 4));
  std::vector<bool> inside;
  ASSERT_EQ(EnumeratePackageEntries(L"C:\\far.vpx",
                                    [&](const PackageEntry&, const std::uint8_t* data) {
                                      inside.push_back(data != nullptr);
                                      return 0u;
                                    }),
            0u);
  EXPECT_EQ(inside, (std::vector<bool>{false, true}));
}

TEST_F(PackageFileTest, Md5OfFilesMatchesTheDigestOfTheirBytes) {
  // 6161 bytes, which is 96 whole MD5 blocks of 64 bytes and 17 more, so the final partial block
  // is covered.
  std::vector<std::uint8_t> bytes(2048 * 3 + 17);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31);
  WriteFileBytes(L"C:\\m.bin", bytes);
  std::uint8_t expected[16];
  ComputeMd5(bytes.data(), bytes.size(), expected);
  std::uint8_t digest[16];
  ASSERT_EQ(Md5File(digest, L"C:\\m.bin"), 0u);
  EXPECT_TRUE(std::equal(digest, digest + 16, expected));
  // RFC 1321's digest of "abc".
  ComputeMd5("abc", 3, digest);
  const std::uint8_t abc[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  EXPECT_TRUE(std::equal(digest, digest + 16, abc));
  EXPECT_EQ(Md5File(digest, L"C:\\none.bin"), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
  // The buffer still held the digest of "abc", so the zeros come from the failed call.
  for (std::uint8_t byte : digest) EXPECT_EQ(byte, 0);
}

TEST(MemoryFileTest, ReadsAtOrPastTheSizeAreOutOfRange) {
  std::uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  CMFile file(block, sizeof block);
  std::uint8_t out[8] = {};
  // Starts at a value no read here can return, so a count left unwritten would show.
  std::uint32_t count = 99;
  file.Seek(6, kSeekBegin);
  ASSERT_TRUE(file.Read(out, 8, &count));
  EXPECT_EQ(count, 2u);
  EXPECT_FALSE(file.Read(out, 1, &count)) << "at the size";
  EXPECT_EQ(count, 0u);
  file.Seek(100, kSeekBegin);
  EXPECT_FALSE(file.Read(out, 1, &count)) << "past the size";
  EXPECT_EQ(file.ReadBlock(1), nullptr);
  file.Seek(4, kSeekBegin);
  // 4 + 0xFFFFFFFF wraps to 3 in 32 bits and would pass a plain comparison with the size of 8. A
  // refused block also leaves the position where it was.
  EXPECT_EQ(file.ReadBlock(0xFFFFFFFFu), nullptr) << "a length that wraps is still past the end";
  EXPECT_EQ(file.Position(), 4u);
  const std::uint8_t* tail = file.ReadBlock(4);
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(tail[0], 5);
  EXPECT_EQ(file.Position(), 8u);
  file.Close();
  EXPECT_FALSE(file.Read(out, 1, &count));
}

TEST_F(PackageFileTest, DiskFilesTransferMoreThanOnePieceAndRefuseASecondOpen) {
  std::vector<std::uint8_t> bytes(0x400000 + 12345);
  // Mixing in the higher bits stops the pattern from repeating every 256 bytes; it does so only
  // every 128 KiB, which makes most misplaced pieces visible.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i ^ (i >> 9));
  {
    CUFile file;
    ASSERT_TRUE(file.Create(L"C:\\big.bin"));
    // The refused second open sets the error but keeps the first file open, as the write below
    // depends on it.
    EXPECT_FALSE(file.Open(L"C:\\big.bin"));
    EXPECT_EQ(file.LastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    ASSERT_TRUE(file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr));
    EXPECT_EQ(file.GetSize(), bytes.size());
  }
  CUFile file;
  ASSERT_TRUE(file.Open(L"C:\\big.bin"));
  std::vector<std::uint8_t> back(bytes.size());
  std::uint32_t count = 0;
  ASSERT_TRUE(file.Read(back.data(), static_cast<std::uint32_t>(back.size()), &count));
  EXPECT_EQ(count, bytes.size());
  EXPECT_EQ(back, bytes);
  EXPECT_FALSE(file.Read(back.data(), 1, &count));
  file.Seek(-4, kSeekEnd);
  // One byte more than remains. The position must stay 4 before the end, or the next block would
  // not fit either.
  EXPECT_EQ(file.ReadBlock(5), nullptr) << "refused before allocating";
  const std::uint8_t* block = file.ReadBlock(4);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[3], bytes.back());
  // Blocks of a disk file are handed back through the file that produced them, before it is
  // closed.
  file.ReleaseBlock(block);
  file.Close();
  CUFile missing;
  EXPECT_FALSE(missing.Open(L"C:\\no\\such.bin"));
  EXPECT_EQ(missing.LastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(PackageFileTest, DiskBlockThatCannotBeReadWholeIsRefused) {
  const std::vector<std::uint8_t> bytes(4096, 0xA5);
  WriteFileBytes(L"C:\\shrinks.bin", bytes);
  CUFile file;
  ASSERT_TRUE(file.Open(L"C:\\shrinks.bin"));
  {
    // Another writer cuts the file after this one learnt its size.
    CUFile writer;
    ASSERT_TRUE(writer.Create(L"C:\\shrinks.bin"));
    ASSERT_TRUE(writer.Write(bytes.data(), 100, nullptr));
  }
  // 4096 bytes fit the size learnt when the file was opened, so the shortfall shows only in the
  // read itself, which finds 100.
  EXPECT_EQ(file.ReadBlock(4096), nullptr) << "no block whose tail stands in for bytes never read";
  EXPECT_EQ(file.LastError(), static_cast<DWORD>(ERROR_HANDLE_EOF));
  // Goes back to the start explicitly, so the test does not depend on where the failed read left
  // the position.
  file.Seek(0, kSeekBegin);
  const std::uint8_t* head = file.ReadBlock(100);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(head, head + 100), std::vector<std::uint8_t>(100, 0xA5));
  file.ReleaseBlock(head);
}

}  // namespace
}  // namespace plx::mervik
