// BSDIFF40 patches: those Debian's bsdiff makes apply to the byte, from memory and from files of the
// machine; hand-made patches show the control triples' rules and every refusal.
#include "packages/diff/bspatch.h"

#include <bzlib.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "tools/repo/diff_encoders.h"

namespace plx::mervik {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Bz2(const Bytes& plain) {
  unsigned int size = unsigned(plain.size() + plain.size() / 100 + 600);
  Bytes out(size);
  char nothing = 0;  // bzip2 refuses a null source even for no bytes
  char* source = plain.empty() ? &nothing : const_cast<char*>(reinterpret_cast<const char*>(plain.data()));
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size, source, unsigned(plain.size()), 9, 0, 0),
            BZ_OK);
  out.resize(size);
  return out;
}

void Put64(Bytes& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

constexpr std::uint64_t kSign = 1ull << 63;

struct Triple {
  std::uint64_t x, y, z;  // raw sign-magnitude words
};

Bytes MakePatch(const std::vector<Triple>& triples, const Bytes& diff, const Bytes& extra, std::uint64_t new_size) {
  Bytes control;
  for (const Triple& t : triples) {
    Put64(control, t.x);
    Put64(control, t.y);
    Put64(control, t.z);
  }
  const Bytes c = Bz2(control);
  const Bytes d = Bz2(diff);
  const Bytes e = Bz2(extra);
  Bytes patch{'B', 'S', 'D', 'I', 'F', 'F', '4', '0'};
  Put64(patch, c.size());
  Put64(patch, d.size());
  Put64(patch, new_size);
  patch.insert(patch.end(), c.begin(), c.end());
  patch.insert(patch.end(), d.begin(), d.end());
  patch.insert(patch.end(), e.begin(), e.end());
  return patch;
}

Bytes Text(const std::string& text) { return {text.begin(), text.end()}; }

// Applies in memory into a buffer with a sentinel beyond the new size; the sentinel must stay.
DWORD Apply(const Bytes& old_bytes, const Bytes& patch, std::size_t new_size, Bytes* out) {
  Bytes target(new_size + 16, 0xEE);
  const DWORD code = ApplyBspatch(BspatchRange::Memory(old_bytes.data(), old_bytes.size()),
                                  BspatchRange::Memory(patch.data(), patch.size()),
                                  BspatchRange::Memory(target.data(), target.size()));
  for (std::size_t i = new_size; i < target.size(); ++i) EXPECT_EQ(target[i], 0xEE) << "byte " << i << " touched";
  target.resize(new_size);
  *out = target;
  return code;
}

Bytes Pseudo(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  std::uint32_t x = seed;
  for (auto& b : bytes) {
    x = x * 1103515245 + 12345;
    b = std::uint8_t(x >> 16);
  }
  return bytes;
}

TEST(BspatchTest, PatchesOfDebiansBsdiffApplyToTheByte) {
  Bytes old_bytes = Pseudo(300000, 1);
  Bytes edited = old_bytes;
  edited.insert(edited.begin() + 1000, 777, 0x41);               // an insertion
  edited.erase(edited.begin() + 90000, edited.begin() + 95000);  // a removal
  for (std::size_t i = 150000; i < 150100; ++i) edited[i] ^= 0x5A;  // changed bytes
  const Bytes tail = Pseudo(70000, 2);
  edited.insert(edited.end(), tail.begin(), tail.end());  // new data beyond the old
  const struct {
    const char* name;
    Bytes old_bytes, new_bytes;
  } cases[] = {
      // (Debian's bsdiff maps its files and refuses empty ones; empty sides are covered by hand-made patches.)
      {"edited, several work buffers", old_bytes, edited},
      {"small text", Text("the quick brown fox"), Text("the quick red fox jumps")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes patch = repo::run_bsdiff(c.old_bytes, c.new_bytes);
    Bytes out;
    ASSERT_EQ(Apply(c.old_bytes, patch, c.new_bytes.size(), &out), 0u);
    EXPECT_TRUE(out == c.new_bytes);
  }
}

TEST(BspatchTest, ControlTriplesMoveTheOldPositionAndAddModulo256) {
  const Bytes old_bytes = Text("0123456789");
  Bytes out;
  // 8 bytes from old 0, then back by 5 (sign bit, magnitude 5): 2 bytes from old 3.
  ASSERT_EQ(Apply(old_bytes, MakePatch({{8, 0, kSign | 5}, {2, 0, 0}}, Bytes(10, 0), {}, 10), 10, &out), 0u);
  EXPECT_EQ(std::string(out.begin(), out.end()), "0123456734");
  // From old position -3: the first 3 bytes add zeros, the other 7 old bytes 0 to 6; sums wrap.
  ASSERT_EQ(Apply(old_bytes, MakePatch({{0, 0, kSign | 3}, {10, 0, 0}}, Bytes(10, 0xFF), {}, 10), 10, &out), 0u);
  EXPECT_EQ(out, (Bytes{0xFF, 0xFF, 0xFF, '0' - 1, '1' - 1, '2' - 1, '3' - 1, '4' - 1, '5' - 1, '6' - 1}));
  // Past the old end the diff bytes stand alone; extra bytes are copied as they are.
  ASSERT_EQ(Apply(old_bytes, MakePatch({{0, 0, 8}, {4, 3, 0}}, Text("\x01\x01\x01\x01"), Text("xyz"), 7), 7, &out), 0u);
  EXPECT_EQ(std::string(out.begin(), out.end()), "9:\x01\x01xyz");
  // A new size of 0 succeeds without reading the control block, which here is not even bzip2.
  Bytes empty_patch{'B', 'S', 'D', 'I', 'F', 'F', '4', '0'};
  Put64(empty_patch, 3);
  Put64(empty_patch, 0);
  Put64(empty_patch, 0);
  empty_patch.insert(empty_patch.end(), {'n', 'o', '!'});
  EXPECT_EQ(Apply(old_bytes, empty_patch, 0, &out), 0u);
}

TEST(BspatchTest, MalformedPatchesAndSmallTargetsAreRefused) {
  const Bytes old_bytes = Text("0123456789");
  const Bytes good = MakePatch({{10, 0, 0}}, Bytes(10, 1), {}, 10);
  Bytes bad_magic = good;
  bad_magic[7] = '1';
  Bytes control_past_end = good;
  control_past_end[8] = 0xFF;
  Bytes diff_past_end = good;
  diff_past_end[23] = 0x7F;
  const struct {
    const char* name;
    Bytes patch;
    std::size_t new_size;
    DWORD code;
  } cases[] = {
      {"control ends one byte short", MakePatch({{9, 0, 0}}, Bytes(10, 1), {}, 10), 10, 13},
      {"x with its sign bit", MakePatch({{kSign | 1, 0, 0}}, Bytes(10, 1), {}, 10), 10, 13},
      {"y past the new size", MakePatch({{5, 6, 0}}, Bytes(5, 1), Bytes(6, 2), 10), 10, 13},
      {"diff stream short", MakePatch({{10, 0, 0}}, Bytes(9, 1), {}, 10), 10, 13},
      {"extra stream short", MakePatch({{0, 10, 0}}, {}, Bytes(9, 1), 10), 10, 13},
      {"control not bzip2", [] {
         Bytes p{'B', 'S', 'D', 'I', 'F', 'F', '4', '0'};
         Put64(p, 4);
         Put64(p, 0);
         Put64(p, 10);
         p.insert(p.end(), {1, 2, 3, 4});
         return p;
       }(), 10, 13},
      {"old position past 63 bits", MakePatch({{1, 0, 0x7FFFFFFFFFFFFFFFull}, {1, 0, 0x7FFFFFFFFFFFFFFFull}, {1, 0, 0}},
                                              Bytes(3, 0), {}, 3), 3, 13},
      {"bad magic", bad_magic, 10, 13},
      {"control block past the patch", control_past_end, 10, 13},
      {"diff block past the patch", diff_past_end, 10, 13},
      {"header cut short", Bytes(good.begin(), good.begin() + 20), 10, 13},
      {"empty patch", Bytes{}, 10, 13},
      {"header only", Bytes(good.begin(), good.begin() + 32), 10, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    EXPECT_EQ(Apply(old_bytes, c.patch, c.new_size, &out), c.code);
  }
  // A target that cannot hold the new size is refused before anything is written.
  Bytes small(9, 0xEE);
  EXPECT_EQ(ApplyBspatch(BspatchRange::Memory(old_bytes.data(), old_bytes.size()),
                         BspatchRange::Memory(good.data(), good.size()), BspatchRange::Memory(small.data(), small.size())),
            87u);
  EXPECT_EQ(small, Bytes(9, 0xEE));
  Bytes large(20, 0);
  BspatchRange limited = BspatchRange::Memory(large.data(), large.size());
  limited.offset = 5;
  limited.limit = 14;
  EXPECT_EQ(ApplyBspatch(BspatchRange::Memory(old_bytes.data(), old_bytes.size()),
                         BspatchRange::Memory(good.data(), good.size()), limited),
            87u);
}

class BspatchFiles : public testing::machine_test {};

TEST_F(BspatchFiles, PathFormsReadAndWriteTheMachinesFiles) {
  const Bytes old_bytes = Pseudo(5000, 3);
  Bytes new_bytes = old_bytes;
  new_bytes[100] ^= 1;
  new_bytes.insert(new_bytes.end(), 30, 'n');
  const Bytes patch = repo::run_bsdiff(old_bytes, new_bytes);
  auto write = [&](const std::string& name, const Bytes& bytes) {
    std::ofstream(machine().host_c(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  auto read = [&](const std::string& name) {
    std::ifstream in(machine().host_c(name), std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), {}};
  };
  // Old and patch inside larger files, the new bytes written after a head that stays.
  Bytes old_file = Text("head");
  old_file.insert(old_file.end(), old_bytes.begin(), old_bytes.end());
  Bytes patch_file = Text("prefix");
  patch_file.insert(patch_file.end(), patch.begin(), patch.end());
  patch_file.insert(patch_file.end(), {'t', 'a', 'i', 'l'});
  write("old.bin", old_file);
  write("patch.bin", patch_file);
  write("new.bin", Text("KEEP"));
  BspatchRange old_range = BspatchRange::File(L"C:\\old.bin");
  old_range.offset = 4;
  BspatchRange patch_range = BspatchRange::File(L"C:\\patch.bin");
  patch_range.offset = 6;
  patch_range.limit = 6 + patch.size();
  BspatchRange target = BspatchRange::File(L"C:\\new.bin");
  target.offset = 4;
  ASSERT_EQ(ApplyBspatch(old_range, patch_range, target), 0u);
  Bytes expected = Text("KEEP");
  expected.insert(expected.end(), new_bytes.begin(), new_bytes.end());
  EXPECT_TRUE(read("new.bin") == expected);
  // A missing file gives 2; a target file is created when it does not exist.
  EXPECT_EQ(ApplyBspatch(BspatchRange::File(L"C:\\missing.bin"), patch_range, target), 2u);
  EXPECT_EQ(ApplyBspatch(old_range, patch_range, BspatchRange::File(L"")), 2u);
  old_range.offset = 4;
  ASSERT_EQ(ApplyBspatch(old_range, patch_range, BspatchRange::File(L"C:\\fresh.bin")), 0u);
  EXPECT_TRUE(read("fresh.bin") == new_bytes);
}

TEST_F(BspatchFiles, AFailedPatchLeavesNoPartialTargetWhateverSizeItClaims) {
  // A patch of some 150 bytes that claims a new size of 1 TiB and holds one triple of 4 bytes.
  const Bytes huge_claim = MakePatch({{4, 0, 0}}, Bytes(4, 1), {}, 1ull << 40);
  const Bytes short_diff = MakePatch({{10, 0, 0}}, Bytes(4, 1), {}, 10);
  const std::wstring old_path = L"C:\\old.bin";
  std::ofstream(machine().host_c("old.bin"), std::ios::binary).write("0123456789", 10);
  for (const Bytes* patch : {&huge_claim, &short_diff}) {
    const auto patch_range = BspatchRange::Memory(patch->data(), patch->size());
    // A target the patch would have made is not left behind.
    EXPECT_EQ(ApplyBspatch(BspatchRange::File(old_path), patch_range, BspatchRange::File(L"C:\\made.bin")), 13u);
    EXPECT_EQ(GetFileAttributesW(L"C:\\made.bin"), INVALID_FILE_ATTRIBUTES);
    // A target that was there keeps its size.
    std::ofstream(machine().host_c("kept.bin"), std::ios::binary).write("KEEP", 4);
    BspatchRange kept = BspatchRange::File(L"C:\\kept.bin");
    kept.offset = 4;
    EXPECT_EQ(ApplyBspatch(BspatchRange::File(old_path), patch_range, kept), 13u);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(L"C:\\kept.bin", GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 4u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
  }
}

}  // namespace
}  // namespace plx::mervik
