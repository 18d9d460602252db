/*
 * Checks how product and part descriptions are loaded: chunk streams are built in memory, packed,
 * signed, written to the simulated machine's disk and read back through PkgProduct and PkgPart.
 * Damage is applied before signing where the parser must catch it, and after signing where the
 * signature check must. The two loaders differ on failure: a product keeps the parts read so far,
 * a part ends up empty. Further tests swap the file between check and use, sign with a foreign
 * key, and feed the script decoder payloads whose announced size is wrong.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "base/signing/content_hash.h"
#include "base/signing/signature_kinds.h"
#include "packages/formats/chunk_stream.h"
#include "packages/descriptions/install_script.h"
#include "packages/descriptions/pkg_product.h"
#include "packages/tests/test_files.h"
#include "base/signing/verified_file.h"
#include "tests/keys/test_signer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/peak_memory.h"
#include "tools/sign/signature_layout.h"

namespace plx::mervik {
namespace {

using test::PackedAndSigned;
using test::WriteFileBytes;

// Builds a PART record with every known field plus an unknown ZZZZ chunk that the parser has to
// skip. FLEN is filled with bytes of 1, so the usual 4 bytes read as 0x01010101; another
// `flen_size` makes the record malformed.
std::vector<std::uint8_t> Part(const wchar_t* type, const wchar_t* name, std::uint32_t version,
                               std::size_t flen_size = 4) {
  ChunkWriter w;
  w.AddText(MakeTag("TYPE"), type);
  w.AddText(MakeTag("NAME"), name);
  w.AddU32(MakeTag("VERS"), version);
  w.Add(MakeTag("FLEN"), std::vector<std::uint8_t>(flen_size, 1));
  w.AddU32(MakeTag("FTIM"), 1234);
  w.Add(MakeTag("FSIG"), std::vector<std::uint8_t>(40, 0x5E));
  w.AddBytes(MakeTag("FUNC"), "CheckIt");
  w.AddText(MakeTag("REAS"), L"because");
  w.Add(MakeTag("ZZZZ"), std::vector<std::uint8_t>(7, 0));
  return w.Bytes();
}

// `pairs` is a flat list that VERS stores as consecutive u32 values, two to a version: {0x20,
// 5000, 0x10, 300} gives two versions in 16 bytes. An odd count builds a chunk that ends in half a
// pair, and a `sig` of 0 an empty SIGF.
std::vector<std::uint8_t> Package(const wchar_t* name, std::vector<std::uint32_t> pairs, std::size_t sig = 64) {
  ChunkWriter w;
  w.AddText(MakeTag("NAME"), name);
  w.Add(MakeTag("SIGF"), std::vector<std::uint8_t>(sig, 0xA7));
  std::vector<std::uint8_t> vers;
  for (std::uint32_t v : pairs) AppendLe32(vers, v);
  w.Add(MakeTag("VERS"), vers);
  return w.Bytes();
}

class DescriptionsTest : public plx::testing::machine_test {
 protected:
  std::wstring Write(const ChunkWriter& stream, int packer = kPackerZlib) {
    // Counting up first gives each description of a test its own path, starting at C:\d1.vpx, so
    // one never overwrites another.
    const std::wstring path = L"C:\\d" + std::to_wstring(++count_) + L".vpx";
    WriteFileBytes(path, PackedAndSigned(stream.Bytes(), packer));
    return path;
  }
  int count_ = 0;
};

TEST_F(DescriptionsTest, ProductDescriptionsHoldPartsByTypeAndVersion) {
  ChunkWriter s;
  s.Add(MakeTag("PART"), Part(L"program", L"pgm", 0x0A030001));
  // The top bit is set, so a signed comparison would make this version negative and sort it behind
  // 0x0A030001.
  s.Add(MakeTag("PART"), Part(L"program", L"pgm", 0x8A000002));
  s.Add(MakeTag("PART"), Part(L"program", L"second-of-version", 0x0A030001));
  s.Add(MakeTag("PART"), Part(L"setup", L"setup", 7));
  // Ten bytes hold two whole u32 values, 1 and 2, and two bytes left over, which must not become a
  // third forbidden version.
  s.Add(MakeTag("FORB"), std::vector<std::uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 9, 9});
  ChunkWriter uat;
  uat.AddText(MakeTag("NAME"), L"uat.dll");
  uat.Add(MakeTag("FSIG"), std::vector<std::uint8_t>(64, 0x33));
  s.Add(MakeTag("UATD"), uat.Bytes());
  s.Add(MakeTag("QQQQ"), std::vector<std::uint8_t>(3, 0));
  PkgProduct product;
  ASSERT_EQ(product.Load(Write(s, kPackerLzma)), 0u);
  ASSERT_EQ(product.parts.size(), 2u);
  const auto& programs = product.parts.at(L"program");
  ASSERT_EQ(programs.size(), 2u);
  EXPECT_EQ(programs.begin()->version, 0x8A000002u) << "highest version first, unsigned";
  EXPECT_EQ(std::next(programs.begin())->name, L"pgm") << "the first record of a version stays";
  const PartRecord& pgm = *std::next(programs.begin());
  EXPECT_EQ(pgm.length, 0x01010101u);
  EXPECT_EQ(pgm.time, 1234u);
  // FSIG carried 40 bytes, so index 39 is the last one copied and index 40 shows that the rest of
  // the array stays zero.
  EXPECT_EQ(pgm.signature[39], 0x5E);
  EXPECT_EQ(pgm.signature[40], 0);
  EXPECT_EQ(pgm.function, "CheckIt");
  EXPECT_EQ(pgm.reason, L"because");
  EXPECT_EQ(product.forbidden, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_TRUE(product.IsForbiddenVersion(2));
  EXPECT_FALSE(product.IsForbiddenVersion(3));
  EXPECT_TRUE(product.uat[0].present);
  EXPECT_EQ(product.uat[0].name, L"uat.dll");
  EXPECT_FALSE(product.uat[1].present);
  // After loading, the cursor stands on the first type in sorted order, and "program" comes before
  // "setup".
  EXPECT_EQ(product.cursor->first, L"program");
}

TEST_F(DescriptionsTest, BadProductDescriptionsFailAndKeepWhatWasRead) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bad_part;
  };
  ChunkWriter fsig48;
  fsig48.AddText(MakeTag("TYPE"), L"program");
  fsig48.AddText(MakeTag("NAME"), L"x");
  fsig48.Add(MakeTag("FSIG"), std::vector<std::uint8_t>(48, 0));
  ChunkWriter no_name;
  no_name.AddText(MakeTag("TYPE"), L"program");
  const Case cases[] = {{"FLEN of 8 bytes", Part(L"program", L"pgm", 5, 8)},
                        {"FSIG of 48 bytes", fsig48.Bytes()},
                        {"no name", no_name.Bytes()},
                        {"a name that leaves the folder", Part(L"program", L"..\\evil", 5)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkWriter s;
    // The good part goes first, so that finding it after the failed load proves earlier records
    // are kept.
    s.Add(MakeTag("PART"), Part(L"setup", L"setup", 1));
    s.Add(MakeTag("PART"), c.bad_part);
    PkgProduct product;
    EXPECT_EQ(product.Load(Write(s)), kErrorBadDescription);
    EXPECT_EQ(product.parts.count(L"setup"), 1u);
  }
}

TEST_F(DescriptionsTest, FilesThatAreMissingUnsignedTamperedOrPlainAreRefused) {
  ChunkWriter s;
  s.Add(MakeTag("PART"), Part(L"setup", L"setup", 1));
  PkgProduct product;
  EXPECT_EQ(product.Load(L"C:\\missing.vpx"), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
  CreateDirectoryW(L"C:\\folder.vpx", nullptr);
  // A folder at the path is reported in the same way as a missing file.
  EXPECT_EQ(product.Load(L"C:\\folder.vpx"), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
  std::vector<std::uint8_t> packed;
  ASSERT_EQ(PackBuffer(kPackerZlib, s.Bytes(), packed), 0);
  WriteFileBytes(L"C:\\unsigned.vpx", packed);
  EXPECT_EQ(product.Load(L"C:\\unsigned.vpx"), kErrorBadDescription);
  std::vector<std::uint8_t> tampered = PackedAndSigned(s.Bytes());
  // One bit flipped after signing: the file keeps its size and its trailer, but the signed bytes
  // no longer match.
  tampered[30] ^= 0x01;
  WriteFileBytes(L"C:\\tampered.vpx", tampered);
  EXPECT_EQ(product.Load(L"C:\\tampered.vpx"), kErrorBadDescription);
  std::vector<std::uint8_t> plain = s.Bytes();
  // Here the signature covers the bare chunk stream, so it is the absent packed wrapper that gets
  // the file refused.
  sign::sign_request request;
  request.kinds = {5};
  sign::sign_bytes(plain, request);
  WriteFileBytes(L"C:\\plain.vpx", plain);
  EXPECT_EQ(product.Load(L"C:\\plain.vpx"), kErrorBadDescription) << "signed but not packed";
  PkgPart part;
  EXPECT_EQ(part.Load(nullptr), static_cast<std::uint32_t>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(part.Load(L"C:\\tampered.vpx"), kErrorBadDescription);
}

// A fresh DSA key on the domain of the test key that signs descriptions: a valid key of the right size that
// no key table holds. Written as PEM to `pem`.
void WriteKeyOutsideTheKeySet(const std::filesystem::path& pem) {
  // The smart pointer closes each BIO on every way out. For the output this happens when the
  // function returns, so the caller finds the PEM file completely written.
  const auto pem_of = [](const std::filesystem::path& path, const char* mode) {
    return std::unique_ptr<BIO, decltype(&BIO_free)>(BIO_new_file(path.c_str(), mode), BIO_free);
  };
  const auto domain_file = pem_of(plx::testing::test_keys_folder() / "key-05.pem", "r");
  // A fatal assertion returns from this helper only, which is why it must be void; the calling
  // test goes on after it.
  ASSERT_TRUE(domain_file);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> domain(
      PEM_read_bio_PrivateKey(domain_file.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  ASSERT_TRUE(domain);
  // Key generation on a context made from an existing key takes over that key's domain parameters,
  // so only the key pair is new and the signature keeps its size.
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new(domain.get(), nullptr),
                                                                       EVP_PKEY_CTX_free);
  EVP_PKEY* generated = nullptr;
  ASSERT_TRUE(context && EVP_PKEY_keygen_init(context.get()) == 1 &&
              EVP_PKEY_generate(context.get(), &generated) == 1);
  // Takes ownership of the key that EVP_PKEY_generate allocated through the raw pointer.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(generated, EVP_PKEY_free);
  const auto out = pem_of(pem, "w");
  ASSERT_TRUE(out && PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1);
}

TEST_F(DescriptionsTest, APartDescriptionSignedWithAKeyOutsideTheKeySetIsRefused) {
  const std::string xml = "<script/>";
  ChunkWriter s;
  s.Add(MakeTag("PACK"), Package(L"alpha", {0x3, 10}));
  s.Add(MakeTag("PXML"), WriteLzmaAlonePayload({xml.begin(), xml.end()}));
  std::vector<std::uint8_t> packed;
  ASSERT_EQ(PackBuffer(kPackerZlib, s.Bytes(), packed), 0);

  const std::filesystem::path pem = machine().root() / "outside.pem";
  WriteKeyOutsideTheKeySet(pem);
  root::content_digest digest{};
  // The digest is taken over the packed bytes before the footer is attached, and both signatures
  // below are made from this one digest.
  ASSERT_TRUE(root::hash_signed_content(packed.data(), packed.size(), root::kind_footer_dsa2048, false, digest));
  const auto signature = plx::testing::sign_digest_with(pem, {digest.bytes, digest.length});
  ASSERT_EQ(signature.size(), 64u);
  std::vector<std::uint8_t> outside = packed;
  sign::append(outside, sign::footer_bytes(root::kind_footer_dsa2048, signature.data()));
  WriteFileBytes(L"C:\\outside.vpx", outside);
  PkgPart part;
  EXPECT_EQ(part.Load(L"C:\\outside.vpx"), kErrorBadDescription);
  EXPECT_TRUE(part.packages.empty());
  EXPECT_TRUE(part.script.empty());

  // The same bytes with the same footer layout under a key of the set load.
  const auto inside = plx::testing::sign_digest(5, {digest.bytes, digest.length});
  // The counterpart to the refusal above: digest and footer layout are the same, so the key alone
  // makes the difference. The same `part` is used again, which shows that a failed load does not
  // spoil a later one.
  std::vector<std::uint8_t> signed_inside = packed;
  sign::append(signed_inside, sign::footer_bytes(root::kind_footer_dsa2048, inside.data()));
  WriteFileBytes(L"C:\\inside.vpx", signed_inside);
  ASSERT_EQ(part.Load(L"C:\\inside.vpx"), 0u);
  EXPECT_EQ(part.packages.size(), 1u);
}

TEST_F(DescriptionsTest, PartDescriptionsHoldPackagesAndTheirScript) {
  const std::string xml = "<script><copy file=\"a\"/></script>";
  ChunkWriter s;
  // Written first but handed out second, as packages come back sorted by name. The PKG2 tag is
  // read like PACK.
  s.Add(MakeTag("PKG2"), Package(L"zeta", {0x20, 5000, 0x10, 300}));
  s.Add(MakeTag("PACK"), Package(L"alpha", {0x3, 10}, 0));
  s.Add(MakeTag("PXML"), WriteLzmaAlonePayload({xml.begin(), xml.end()}));
  s.Add(MakeTag("ABCD"), std::vector<std::uint8_t>(2, 0));
  PkgPart part;
  ASSERT_EQ(part.Load(Write(s).c_str()), 0u);
  EXPECT_EQ(std::string(part.script.begin(), part.script.end()), xml);
  PackageRecord record;
  ASSERT_TRUE(part.GetNextPackage(record));
  EXPECT_EQ(record.name, L"alpha");
  EXPECT_EQ(record.signature[0], 0) << "an empty SIGF leaves the signature zero";
  ASSERT_TRUE(part.GetNextPackage(record));
  EXPECT_EQ(record.name, L"zeta");
  // The versions of one package keep their order in the chunk and are not sorted.
  EXPECT_EQ(record.versions, (std::vector<PackageVersion>{{0x20, 5000}, {0x10, 300}}));
  EXPECT_EQ(record.signature[63], 0xA7);
  EXPECT_FALSE(part.GetNextPackage(record));

  ChunkWriter only_script;
  only_script.Add(MakeTag("PXML"), WriteLzmaAlonePayload({xml.begin(), xml.end()}));
  // Loading into a used part replaces its contents: the two packages from before are gone although
  // this description names none.
  ASSERT_EQ(part.Load(Write(only_script).c_str()), 0u);
  EXPECT_TRUE(part.packages.empty());
}

TEST_F(DescriptionsTest, BadPartDescriptionsFailAndLeaveThePartEmpty) {
  const std::string xml(500, 'x');
  std::vector<std::uint8_t> script = WriteLzmaAlonePayload({xml.begin(), xml.end()});
  // The header still announces 500 bytes, but the end of the compressed data is missing.
  std::vector<std::uint8_t> cut_script(script.begin(), script.end() - 8);
  std::vector<std::uint8_t> long_claim = script;
  // The size is little-endian from byte 5. 500 is 0x01F4, so the low byte keeps its value and the
  // second one turns 1 into 2, giving 0x02F4, or 756.
  long_claim[5] = 0xF4;  // announces 500 + 256 bytes
  long_claim[6] = 0x02;
  struct Case {
    const char* name;
    std::uint32_t tag;
    std::vector<std::uint8_t> payload;
  };
  // Three values make 12 bytes of VERS, one and a half pairs. A script of 12 bytes is one short of
  // the 13-byte LZMA header (properties, dictionary size, unpacked size), and 0xFF is no valid
  // properties byte, as those stay below 225.
  const Case cases[] = {
      {"VERS of 12 bytes", MakeTag("PACK"), Package(L"p", {1, 2, 3})},
      {"no versions", MakeTag("PACK"), Package(L"p", {})},
      {"no name", MakeTag("PKG3"), Package(L"", {1, 2})},
      {"a name with a separator", MakeTag("PACK"), Package(L"sub\\p", {1, 2})},
      {"a drive name", MakeTag("PACK"), Package(L"C:p", {1, 2})},
      {"script of 12 bytes", MakeTag("PXML"), std::vector<std::uint8_t>(12, 0)},
      {"script cut short", MakeTag("PXML"), cut_script},
      {"script announcing more than it holds", MakeTag("PXML"), long_claim},
      {"script that does not decode", MakeTag("PXML"), std::vector<std::uint8_t>(40, 0xFF)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkWriter s;
    // A good package comes first, so that the empty results below show it was dropped again rather
    // than never read.
    s.Add(MakeTag("PACK"), Package(L"good", {1, 2}));
    s.Add(c.tag, c.payload);
    PkgPart part;
    EXPECT_EQ(part.Load(Write(s).c_str()), kErrorBadDescription);
    EXPECT_TRUE(part.packages.empty());
    EXPECT_TRUE(part.script.empty());
    EXPECT_TRUE(part.path.empty());
  }
  // A script chunk that claims more bytes than the description holds.
  ChunkWriter s;
  s.Add(MakeTag("PACK"), Package(L"good", {1, 2}));
  std::vector<std::uint8_t> bytes = s.Bytes();
  // Tag and length are appended by hand because the length has to be false: 500 equal characters
  // compress to far fewer than 1000 bytes. Signing comes afterwards, so the signature holds and
  // the chunk parser must refuse.
  AppendLe32(bytes, MakeTag("PXML"));
  AppendLe32(bytes, 1000);
  bytes.insert(bytes.end(), script.begin(), script.end());
  WriteFileBytes(L"C:\\cut.vpx", PackedAndSigned(bytes));
  PkgPart part;
  EXPECT_EQ(part.Load(L"C:\\cut.vpx"), kErrorBadDescription);
  EXPECT_TRUE(part.script.empty());
}

TEST(InstallScriptTest, PayloadsThatCannotBeShownWholeAreKeptAsTheyAre) {
  const std::string xml = "<script/>";
  std::vector<std::uint8_t> payload = WriteLzmaAlonePayload({xml.begin(), xml.end()});
  // The payload is decoded in place: on success the vector holds the script, on failure it keeps
  // its stored bytes.
  ASSERT_TRUE(ReadLzmaAlonePayload(payload));
  EXPECT_EQ(std::string(payload.begin(), payload.end()), xml);
  // Of unknown size and without an end mark, the stream cannot be told from one cut short.
  std::vector<std::uint8_t> unknown = WriteLzmaAlonePayload({xml.begin(), xml.end()});
  for (int i = 5; i < 9; ++i) unknown[i] = 0xFF;
  const std::vector<std::uint8_t> stored = unknown;
  EXPECT_FALSE(ReadLzmaAlonePayload(unknown));
  EXPECT_EQ(unknown, stored);
  std::vector<std::uint8_t> twelve(12, 0);
  EXPECT_FALSE(ReadLzmaAlonePayload(twelve));
  EXPECT_EQ(twelve, std::vector<std::uint8_t>(12, 0));
}

TEST_F(DescriptionsTest, AFileSwappedAfterItsCheckIsNeverLoadedUnsigned) {
  const auto script_part = [](const std::string& xml) {
    ChunkWriter w;
    w.Add(MakeTag("PXML"), WriteLzmaAlonePayload({xml.begin(), xml.end()}));
    return w.Bytes();
  };
  const auto product = [](const wchar_t* part) {
    ChunkWriter w;
    w.Add(MakeTag("PART"), Part(L"program", part, 0x10));
    return w.Bytes();
  };
  const struct {
    const char* name;
    std::vector<std::uint8_t> signed_plain, unsigned_plain;
    bool is_product;
  } cases[] = {
      {"part description", script_part("<signed/>"), script_part("<unsigned/>"), false},
      {"product description", product(L"core"), product(L"evil"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = L"C:\\swapped.vpx";
    const std::wstring unsigned_path = L"C:\\unsigned.vpx";
    // Both files are written anew for each case, since the swap of the previous case moved the
    // unsigned one over the signed one.
    WriteFileBytes(path, PackedAndSigned(c.signed_plain));
    std::vector<std::uint8_t> unsigned_bytes;
    ASSERT_EQ(PackBuffer(kPackerZlib, c.unsigned_plain, unsigned_bytes), 0);
    WriteFileBytes(unsigned_path, unsigned_bytes);
    int swaps = 0;
    // Between the check and the use, the signed file gives way to the unsigned one.
    root::SetAfterVerifyHookForTests([&](const std::wstring& checked) {
      // Other files may pass through the hook too; only the one under test is swapped.
      if (checked != path) return;
      // The move has to succeed while the load is still running, so the loader may not hold the
      // file in a way that blocks its replacement.
      EXPECT_TRUE(MoveFileExW(unsigned_path.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) << GetLastError();
      ++swaps;
    });
    PkgPart part;
    PkgProduct loaded_product;
    const std::uint32_t code = c.is_product ? loaded_product.Load(path) : part.Load(path.c_str());
    // Removed before the first assertion that can leave the test, because the hook refers to local
    // variables that would then be gone.
    root::SetAfterVerifyHookForTests(nullptr);
    // Without exactly one swap, the results below would say nothing about the time between check
    // and use.
    EXPECT_EQ(swaps, 1);
    ASSERT_EQ(code, 0u) << "the bytes checked load";
    if (c.is_product) {
      ASSERT_EQ(loaded_product.parts.count(L"program"), 1u);
      EXPECT_EQ(loaded_product.parts.at(L"program").begin()->name, L"core");
    } else {
      EXPECT_EQ(std::string(part.script.begin(), part.script.end()), "<signed/>");
    }
    // What now lies at the path is refused.
    EXPECT_EQ(c.is_product ? PkgProduct().Load(path) : PkgPart().Load(path.c_str()), kErrorBadDescription);
  }
}

TEST_F(DescriptionsTest, AProductDescriptionOfBytesAlreadyReadIsCheckedAndParsedFromThemAlone) {
  ChunkWriter signed_writer, unsigned_writer;
  signed_writer.Add(MakeTag("PART"), Part(L"program", L"core", 0x10));
  unsigned_writer.Add(MakeTag("PART"), Part(L"program", L"evil", 0x10));
  const std::wstring path = L"C:\\kept.vpx";
  // What lies at the path is another, unsigned description: only the bytes handed over count.
  std::vector<std::uint8_t> on_disk;
  ASSERT_EQ(PackBuffer(kPackerZlib, unsigned_writer.Bytes(), on_disk), 0);
  WriteFileBytes(path, on_disk);
  PkgProduct loaded;
  // The path is still passed, yet a result of "core" instead of "evil" shows that its file was not
  // read.
  ASSERT_EQ(loaded.Load(path, PackedAndSigned(signed_writer.Bytes())), 0u);
  ASSERT_EQ(loaded.parts.count(L"program"), 1u);
  EXPECT_EQ(loaded.parts.at(L"program").begin()->name, L"core");
  EXPECT_EQ(PkgProduct().Load(path, on_disk), kErrorBadDescription) << "unsigned bytes";
  std::vector<std::uint8_t> changed = PackedAndSigned(signed_writer.Bytes());
  // The changed byte lies behind the packed wrapper's header, so the header itself stays intact.
  changed[kPackedHeaderSize + 2] ^= 0x01;
  EXPECT_EQ(PkgProduct().Load(path, changed), kErrorBadDescription) << "signed bytes changed";
}

TEST(InstallScriptMemoryTest, APayloadThatClaimsMoreThanItHoldsCostsNoMoreThanItDecodesTo) {
  // In this style the death test's child starts the test program afresh and runs this test again
  // up to the checked statement.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string xml = "<script/>";
  std::vector<std::uint8_t> payload = WriteLzmaAlonePayload({xml.begin(), xml.end()});
  // 20 bytes: the properties, a size of 1 GiB, 7 bytes of the stream.
  payload.resize(20);
  // Writes the size little-endian: 2^30 puts 0x40 into payload[8] and zero into the other seven
  // bytes.
  for (int i = 0; i < 8; ++i) payload[5 + i] = std::uint8_t((std::uint64_t{1} << 30) >> (8 * i));
  const std::vector<std::uint8_t> stored = payload;
  EXPECT_FALSE(ReadLzmaAlonePayload(payload));
  EXPECT_EQ(payload, stored);
  // Reserving the announced 1 GiB up front would far exceed the 32 MiB of growth allowed here, so
  // output memory has to grow with what is really decoded. The copy is needed because decoding
  // works in place.
  EXPECT_EXIT(plx::testing::exit_with_peak_growth_check(
                  [&] {
                    std::vector<std::uint8_t> copy = stored;
                    ReadLzmaAlonePayload(copy);
                  },
                  32u << 20),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace plx::mervik
