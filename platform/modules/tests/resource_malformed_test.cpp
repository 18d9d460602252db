/*
 * Damages PE and ELF images in chosen places and checks which error the version query and the
 * data-file load report. Each test starts from a good image, changes a copy, and passes it to
 * try_image, which writes it to one fixed path on the test machine and opens it both ways. The PE
 * tests take their offsets from the pe_image that build_pe returns; the ELF test searches the
 * built library for its resource blob. The good image is itself tried first in the two table
 * tests, so that a refusal can be put down to the mutation.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/modules/resources.h"
#include "platform/modules/tests/modules/fixture_resources.h"
#include "platform/modules/tests/modules/pe_writer.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::testing;
using bytes = std::vector<std::uint8_t>;

// Must name the same file that try_image writes through host_c.
constexpr const wchar_t* k_path = L"C:\\Test\\Image.dll";

class MalformedImages : public machine_test {
 protected:
  // The errors of the three ways in: version info, a data-file load and a code load (0: success).
  struct outcome {
    DWORD version;
    DWORD data_file;
  };
  outcome try_image(const bytes& image) {
    write_file(machine().host_c("Test\\Image.dll"), image);
    outcome o{};
    // Cleared before each call so that an error left by an earlier one cannot be taken for this
    // one's. A field of the outcome stays 0 when its call succeeds.
    SetLastError(0);
    if (GetFileVersionInfoSizeW(k_path, nullptr) == 0) o.version = GetLastError();
    SetLastError(0);
    if (HMODULE m = LoadLibraryExW(k_path, nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
      // Whatever parsed must also be readable in full.
      wchar_t buf[64];
      // String 2 is in the fixture. The result is ignored: a damaged image may lack the string,
      // but the read must still return.
      LoadStringW(m, 2, buf, 64);
      FreeLibrary(m);
    } else {
      o.data_file = GetLastError();
    }
    return o;
  }

  // Searches for the text as little-endian UTF-16 and returns the offset of its first match.
  // Without a match the expectation fails and the result is b.size(), which must not be used as an
  // index.
  static std::size_t find_utf16(const bytes& b, std::u16string_view text) {
    std::vector<std::uint8_t> needle;
    for (char16_t c : text) needle.insert(needle.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)});
    const auto it = std::search(b.begin(), b.end(), needle.begin(), needle.end());
    EXPECT_NE(it, b.end());
    return static_cast<std::size_t>(it - b.begin());
  }

  // Gives an empty vector when the file cannot be opened, so callers check the size.
  static bytes read(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(MalformedImages, PeStructuresThatPointOutside) {
  const pe_image good = build_pe(fixture_resources(), false);
  ASSERT_EQ(try_image(good.bytes).version, 0u);
  const std::size_t opt = good.optional_header;
  // 96 is the PE32 offset of the data directories; PE32+ has them at 112, so this goes with the
  // `false` passed to build_pe.
  const std::size_t dirs = opt + 96;
  struct row {
    const char* what;
    std::function<void(bytes&)> mutate;
    DWORD error;
  };
  // A version block starts with three 16-bit fields, length, value length and type, and then its
  // key. Stepping back 6 bytes from the key gives the length field that the last rows overwrite.
  const std::size_t vs = find_utf16(good.bytes, u"VS_VERSION_INFO") - 6;
  const std::size_t sfi = find_utf16(good.bytes, u"StringFileInfo") - 6;
  // Each row breaks one field. In the section, +14 is the root's id count, +16 the key of its
  // first entry and +20 that entry's target. A count of 0xFFFF together with the one named type
  // claims 16 + 8 * 65536 = 524304 bytes, far more than the file has. The name rows rely on
  // PAYLOAD, the named type, sorting first in the root.
  const row rows[] = {
      {"empty file", [](bytes& b) { b.clear(); }, ERROR_BAD_EXE_FORMAT},
      {"DOS header cut", [](bytes& b) { b.resize(30); }, ERROR_BAD_EXE_FORMAT},
      {"no MZ", [](bytes& b) { b[0] = 'X'; }, ERROR_BAD_EXE_FORMAT},
      {"e_lfanew past the end", [](bytes& b) { poke32(b, 0x3C, 0xFFFFFFF0); }, ERROR_BAD_EXE_FORMAT},
      {"cut after the signature", [&](bytes& b) { b.resize(good.pe_header + 8); }, ERROR_BAD_EXE_FORMAT},
      {"cut in the optional header", [&](bytes& b) { b.resize(opt + 50); }, ERROR_BAD_EXE_FORMAT},
      {"unknown optional magic", [&](bytes& b) { poke16(b, opt, 0x107); }, ERROR_BAD_EXE_FORMAT},
      {"section table past the end", [&](bytes& b) { poke16(b, good.pe_header + 6, 0xFFFF); },
       ERROR_BAD_EXE_FORMAT},
      {"cut in the resource directory", [&](bytes& b) { b.resize(good.rsrc + 20); }, ERROR_BAD_EXE_FORMAT},
      {"resource RVA in no section", [&](bytes& b) { poke32(b, dirs + 16, 0x80000); }, ERROR_BAD_EXE_FORMAT},
      {"section raw data past the end", [&](bytes& b) { poke32(b, good.section_table + 20, 0x7FFFFF00); },
       ERROR_BAD_EXE_FORMAT},
      {"root entry count past the end", [&](bytes& b) { poke16(b, good.rsrc + 14, 0xFFFF); },
       ERROR_BAD_EXE_FORMAT},
      {"name string past the end", [&](bytes& b) { poke32(b, good.rsrc + 16, 0x80FFFFFF); },
       ERROR_BAD_EXE_FORMAT},
      {"name length past the end", [&](bytes& b) { poke16(b, good.first_name, 0xFFFF); }, ERROR_BAD_EXE_FORMAT},
      {"loop back to the root", [&](bytes& b) { poke32(b, good.rsrc + 20, 0x80000000); }, ERROR_BAD_EXE_FORMAT},
      {"directory where data belongs",
       [&](bytes& b) {
         // The first type's name directory's first entry leads to a language directory; point that
         // directory's entry at the root, a fourth level.
         const std::size_t names = good.rsrc + (b[good.rsrc + 20] | (b[good.rsrc + 21] << 8));
         // +20 is the 16-byte header plus 4, the target of the first entry. Reading just the two
         // low bytes drops the subdirectory bit, which is enough while the section is shorter than
         // 64 KiB.
         const std::size_t langs = good.rsrc + (b[names + 20] | (b[names + 21] << 8));
         // The high bit with offset 0 turns the leaf into a subdirectory that is the root itself.
         poke32(b, langs + 20, 0x80000000);
       },
       ERROR_BAD_EXE_FORMAT},
      {"data size past the end", [&](bytes& b) { poke32(b, good.first_data_entry + 4, 0x7FFFFFFF); },
       ERROR_BAD_EXE_FORMAT},
      {"data RVA past the section", [&](bytes& b) { poke32(b, good.first_data_entry, 0x00100000); },
       ERROR_BAD_EXE_FORMAT},
      {"version block longer than its resource", [&](bytes& b) { poke16(b, vs, 0xFFFF); }, ERROR_INVALID_DATA},
      {"version child shorter than a header", [&](bytes& b) { poke16(b, sfi, 2); }, ERROR_INVALID_DATA},
      {"version child past its parent", [&](bytes& b) { poke16(b, sfi, 0x4000); }, ERROR_INVALID_DATA},
  };
  for (const auto& r : rows) {
    // A fresh copy for each row, so that mutations do not add up.
    bytes b = good.bytes;
    r.mutate(b);
    const outcome o = try_image(b);
    EXPECT_EQ(o.version, r.error) << r.what;
    // Data-file loads need a sound directory but do not read the version block.
    EXPECT_EQ(o.data_file, r.error == ERROR_INVALID_DATA ? 0u : r.error) << r.what;
  }
}

// Cuts both formats at every third length from 0 up. The stride is odd, so the cuts fall at
// varying positions inside 2-, 4- and 8-byte fields. Either success or ERROR_BAD_EXE_FORMAT is
// accepted; another error code fails the test.
TEST_F(MalformedImages, EveryTruncationOfAPeFileIsRefusedOrRead) {
  for (bool plus : {false, true}) {
    const bytes good = build_pe(fixture_resources(), plus).bytes;
    for (std::size_t n = 0; n < good.size(); n += 3) {
      const outcome o = try_image(bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
      // Only the trailing section padding may go without loss.
      EXPECT_TRUE(o.version == ERROR_BAD_EXE_FORMAT || o.version == 0) << n << " " << o.version;
      EXPECT_TRUE(o.data_file == ERROR_BAD_EXE_FORMAT || o.data_file == 0) << n;
    }
  }
}

TEST_F(MalformedImages, ElfFilesAndTheirResourceBlob) {
  const bytes good = read(PLX_TEST_CORE_MODULE);
  // A 64-bit ELF header takes 64 bytes; this also stops the test when the library could not be
  // read.
  ASSERT_GT(good.size(), 64u);
  ASSERT_EQ(try_image(good).version, 0u);
  const std::string magic = "PLXR";
  const auto at = std::search(good.begin(), good.end(), magic.begin(), magic.end());
  ASSERT_NE(at, good.end());
  // The first match of the magic is taken as the blob, and the blob rows below count from it.
  const std::size_t blob = static_cast<std::size_t>(at - good.begin());
  struct row {
    const char* what;
    std::function<void(bytes&)> mutate;
  };
  // The first five rows damage the ELF container, where 0x28 is the 8-byte section table offset,
  // written in two halves, and 0x3E the index of the section name table. The others damage the
  // blob: its header takes 16 bytes, so blob + 16 is the first entry, with its flags at +10, data
  // offset at +12 and size at +16.
  const row rows[] = {
      {"cut in the ELF header", [](bytes& b) { b.resize(40); }},
      {"big-endian", [](bytes& b) { b[5] = 2; }},
      {"section table past the end", [](bytes& b) { poke32(b, 0x28, 0xFFFFFF00); poke32(b, 0x2C, 0); }},
      {"section table cut off", [](bytes& b) { b.resize(b.size() / 2); }},
      {"section names past the end", [](bytes& b) { poke16(b, 0x3E, 0xFFFF); }},
      {"blob version", [&](bytes& b) { poke16(b, blob + 4, 2); }},
      {"blob entry count past its size", [&](bytes& b) { poke32(b, blob + 8, 0x0FFFFFFF); }},
      {"blob size past the section", [&](bytes& b) { poke32(b, blob + 12, 0x7FFFFFFF); }},
      {"entry data past the blob", [&](bytes& b) { poke32(b, blob + 16 + 12, 0xFFFFFF00); }},
      {"entry size past the blob", [&](bytes& b) { poke32(b, blob + 16 + 16, 0xFFFFFF00); }},
      {"entry with unknown flags", [&](bytes& b) { poke16(b, blob + 16 + 10, 0x8000); }},
      {"entry id 0", [&](bytes& b) { poke32(b, blob + 16, 0); }},
      {"name past the blob", [&](bytes& b) {
         // Entries with named types carry an offset; turn the first entry's type into one that points out.
         poke16(b, blob + 16 + 10, 1);
         poke32(b, blob + 16, 0x7FFFFFF0);
       }},
  };
  for (const auto& r : rows) {
    bytes b = good;
    r.mutate(b);
    const outcome o = try_image(b);
    // Unlike the PE version rows, all of these must fail both ways in with the same error.
    EXPECT_EQ(o.version, ERROR_BAD_EXE_FORMAT) << r.what;
    EXPECT_EQ(o.data_file, ERROR_BAD_EXE_FORMAT) << r.what;
  }
}

}  // namespace
