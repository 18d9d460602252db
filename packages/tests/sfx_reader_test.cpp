#include "packages/sfx/sfx_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "packages/formats/chunk_stream.h"
#include "packages/formats/data_packer.h"
#include "packages/files/disk_file.h"
#include "packages/formats/packed_file.h"
#include "packages/files/safe_names.h"
#include "packages/sfx/sfx_writer.h"
#include "packages/tests/test_files.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/peak_memory.h"
#include "tools/sign/file_signer.h"
#include "tools/sign/pe_image.h"

namespace plx::mervik {
namespace {

using PkgReader::MemoryReader;
using PkgReader::SfxReader;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

SfxWriterInput SampleInput() {
  SfxWriterInput input;
  input.stub = sign::make_pe({});
  input.command_line = L"/silent";
  input.container_name = L"setup.exe";
  SfxWriterFile raw;
  raw.name = L"Readme.TXT";
  raw.extra_name = L"readme-copy.txt";
  raw.time = 1700000000;
  raw.stored = Bytes("read me");
  SfxWriterFile full;
  full.name = L"core-10.vpx";
  full.kind = 3;
  PackBuffer(kPackerLzma, Bytes(std::string(3000, 'p')), full.stored);
  input.files = {raw, full};
  input.extra_data = {{"AAAA", "hello"}, {"BBBB", ""}};
  return input;
}

// Opens a container held in `bytes`; the bytes must outlive the reader.
std::unique_ptr<SfxReader> OpenContainer(const std::vector<std::uint8_t>& bytes) {
  auto reader = std::make_unique<SfxReader>(std::make_shared<MemoryReader>(bytes.data(), bytes.size()));
  reader->Open();
  return reader;
}

int OpenCode(const std::vector<std::uint8_t>& bytes) {
  try {
    OpenContainer(bytes);
  } catch (const exceptions::error& e) {
    return e.code();
  }
  return 0;
}

std::vector<std::uint8_t> Signed(std::vector<std::uint8_t> bytes) {
  sign::sign_request request;
  request.kinds = {5};
  sign::sign_bytes(bytes, request);
  return bytes;
}

TEST(SfxReaderTest, ReadsBareSignedAndCertificateEndedContainers) {
  const std::vector<std::uint8_t> bare = BuildSfxContainer(SampleInput());
  std::vector<std::uint8_t> padded = bare;  // certificate table behind 3 zero bytes
  padded.insert(padded.end(), {0, 0, 0});
  const auto entry = sign::find_certificate_entry(padded);
  ASSERT_TRUE(entry);
  const std::uint32_t table = static_cast<std::uint32_t>(padded.size());
  padded.insert(padded.end(), 16, 0xCE);
  sign::write_certificate_entry(padded, entry->field_offset, table, 16);
  // Authenticode signing after the trailer: a table appended, the entry and the checksum set.
  std::vector<std::uint8_t> authenticode = Signed(bare);
  ASSERT_TRUE(sign::add_certificate_table(authenticode, std::vector<std::uint8_t>(40, 0xA5), 0x1234567));
  for (const auto& [name, bytes] : {std::pair{"bare", bare}, std::pair{"signed", Signed(bare)},
                                    std::pair{"certificate table", padded},
                                    std::pair{"signed, then a certificate table", authenticode}}) {
    SCOPED_TRACE(name);
    const auto reader = OpenContainer(bytes);
    EXPECT_EQ(reader->command_line, L"/silent");
    EXPECT_EQ(reader->container_name, L"setup.exe");
    ASSERT_EQ(reader->files.size(), 2u);
    EXPECT_TRUE(reader->HasFile(L"README.txt"));
    EXPECT_TRUE(reader->HasFile(L"core-10.VPX"));
    const SfxEntry& raw = reader->files.at(L"readme.txt");
    EXPECT_EQ(raw.name, L"Readme.TXT");
    EXPECT_EQ(raw.extra_name, L"readme-copy.txt");
    EXPECT_EQ(raw.kind, 1);
    EXPECT_EQ(raw.time, 1700000000u);
    EXPECT_EQ(reader->extra_data.at("AAAA"), "hello");
    EXPECT_EQ(reader->extra_data.at("BBBB"), "");
  }
}

TEST(SfxReaderTest, DamagedContainersAreRefused) {
  const std::vector<std::uint8_t> bare = BuildSfxContainer(SampleInput());
  const std::vector<std::uint8_t> signed_one = Signed(bare);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int code;
  };
  std::vector<Case> cases;
  {
    std::vector<std::uint8_t> b = signed_one;
    b[100] ^= 1;  // inside the stub, covered by the trailer
    cases.push_back({"flipped byte under the trailer", b, ERROR_BAD_FORMAT});
  }
  {
    // Only what Authenticode changes may differ from what the trailer signed.
    std::vector<std::uint8_t> b = signed_one;
    ASSERT_TRUE(sign::add_certificate_table(b, std::vector<std::uint8_t>(40, 0xA5), 0x1234567));
    b[100] ^= 1;
    cases.push_back({"certificate table and a flipped byte", b, ERROR_BAD_FORMAT});
    std::vector<std::uint8_t> next_to_entry = signed_one;
    ASSERT_TRUE(sign::add_certificate_table(next_to_entry, std::vector<std::uint8_t>(40, 0xA5), 0));
    next_to_entry[sign::find_certificate_entry(next_to_entry)->field_offset + 8] ^= 1;
    cases.push_back({"certificate table and the byte after its entry", next_to_entry, ERROR_BAD_FORMAT});
  }
  {
    std::vector<std::uint8_t> b = bare;
    b.insert(b.end(), 9, 0);
    cases.push_back({"9 zero bytes of padding", b, ERROR_BAD_FORMAT});
  }
  {
    SfxWriterInput input = SampleInput();
    input.extra_data.clear();
    std::vector<std::uint8_t> b = BuildSfxContainer(input);
    b[b.size() - 20] = 0xFF;  // header offset past the offset field
    b[b.size() - 19] = 0xFF;
    b[b.size() - 18] = 0xFF;
    cases.push_back({"header offset past its field", b, ERROR_BAD_FORMAT});
  }
  {
    std::vector<std::uint8_t> b = bare;
    b.back() = 'X';
    cases.push_back({"no magic", b, ERROR_BAD_FORMAT});
  }
  auto with_record = [&](const ChunkWriter& fields) {
    ChunkWriter list;
    list.Add(MakeTag("FILE"), fields.Bytes());
    ChunkWriter header;
    header.Add(MakeTag("LIST"), list.Bytes());
    std::vector<std::uint8_t> packed;
    PackBuffer(kPackerZlib, header.Bytes(), packed);
    std::vector<std::uint8_t> b = Bytes("stub");
    b.insert(b.end(), packed.begin(), packed.end());
    AppendLe32(b, 4);
    const char magic[] = "PLXsetupSelfExt2";
    b.insert(b.end(), magic, magic + 16);
    return b;
  };
  {
    ChunkWriter f;
    f.Add(MakeTag("PTRL"), std::vector<std::uint8_t>(12));
    cases.push_back({"no NAME", with_record(f), ERROR_BAD_FORMAT});
  }
  {
    ChunkWriter f;
    f.AddText(MakeTag("NAME"), L"a");
    f.Add(MakeTag("PTRL"), std::vector<std::uint8_t>(8));
    cases.push_back({"PTRL of 8 bytes", with_record(f), ERROR_BAD_FORMAT});
  }
  {
    ChunkWriter f;
    f.AddText(MakeTag("NAME"), L"a");
    f.Add(MakeTag("TYPE"), std::vector<std::uint8_t>(2));
    cases.push_back({"TYPE of 2 bytes", with_record(f), ERROR_BAD_FORMAT});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OpenCode(c.bytes), c.code);
  }
}

TEST(SfxReaderTest, LaterRecordsOfTheSameNameReplaceEarlierOnes) {
  SfxWriterInput input = SampleInput();
  SfxWriterFile again;
  again.name = L"README.txt";
  again.stored = Bytes("second");
  input.files.push_back(again);
  const std::vector<std::uint8_t> bytes = BuildSfxContainer(input);
  const auto reader = OpenContainer(bytes);
  EXPECT_EQ(reader->files.size(), 2u);
  EXPECT_EQ(reader->files.at(L"readme.txt").name, L"README.txt");
}

TEST(PkgReaderTest, MemoryReadsOutOfRangeThrowAndNeverReadFromTheCurrentPosition) {
  const std::uint8_t bytes[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  MemoryReader reader(bytes, sizeof bytes);
  EXPECT_THROW(reader.Read(10, 5, true), exceptions::error);
  const auto block = reader.Read(10, 2, true);
  EXPECT_EQ(block.data()[0], 2);
  EXPECT_FALSE(block.owned());
  EXPECT_EQ(reader.GetPosition(), 12u);
  reader.SetPosition(0);
  EXPECT_THROW(reader.Read(1, 12, true), exceptions::error) << "a read at the size";
  EXPECT_THROW(reader.Read(1, 500, true), exceptions::error) << "a read beyond the size";
  EXPECT_EQ(reader.GetPosition(), 0u);
  EXPECT_EQ(reader.ReadString(3, 0, false), std::string("\0\1\2", 3));
}

TEST(SafeNamesTest, NamesThatLeaveTheirFolderAreRefused) {
  for (const wchar_t* name : {L"a.vpx", L"core-1a.vpx", L"..a", L"console.txt", L"COM0", L"nul-x"}) {
    EXPECT_TRUE(IsSafeFileName(name)) << name;
  }
  for (const wchar_t* name : {L"", L".", L"..", L"...", L". .", L"a\\b", L"../x", L"a/b", L"C:x", L"C:\\x",
                              L"\\\\server\\share", L"file.txt:stream", L"CON", L"con.txt", L"Nul", L"com1",
                              L"LPT9.dat", L"con.txt.bak", L"AUX .txt", L"a\x01", L"COM\u00b9", L"com\u00b2.txt",
                              L"COM\u00b3", L"LPT\u00b9", L"lpt\u00b2", L"LPT\u00b3 .log", L"CONIN$", L"conout$.txt"}) {
    EXPECT_FALSE(IsSafeFileName(name)) << name;
  }
}

TEST(SafeNamesTest, DestinationsNameAFileOnALocalDrive) {
  for (const wchar_t* path : {L"%ROPATH%\\readme.txt", L"C:\\Program Files\\x\\a.dat", L"d:/x/y.txt", L"%RWPATH%/a/b",
                              L"name.txt"}) {
    EXPECT_TRUE(IsLocalFileDestination(path)) << path;
  }
  for (const wchar_t* path : {L"", L"D:name.txt", L"C:", L"C:\\", L"%ROPATH%\\a.txt:evil", L"%ROPATH%\\CON",
                              L"%ROPATH%\\vps\\nul.dat", L"C:\\COM1\\x", L"\\\\.\\PhysicalDrive0",
                              L"\\\\?\\C:\\x", L"\\\\server\\share\\x", L"\\x", L"%ROPATH%\\a\\", L"%ROPATH%\\\\a",
                              L"%ROPATH%\\..\\x", L"1:\\x", L"%ROPATH%\\conin$"}) {
    EXPECT_FALSE(IsLocalFileDestination(path)) << path;
  }
}

class SfxExtractTest : public plx::testing::machine_test {
 protected:
  static std::vector<std::uint8_t> Content(const std::wstring& path) { return test::FileBytes(path); }
};

TEST_F(SfxExtractTest, FlagsChooseTheCopiesAndTheirForm) {
  const std::vector<std::uint8_t> bytes = BuildSfxContainer(SampleInput());
  const auto reader = OpenContainer(bytes);
  reader->ExtractByName(L"C:\\out", L"readme.txt", 0x1);
  EXPECT_EQ(Content(L"C:\\out\\Readme.TXT"), Bytes("read me"));
  EXPECT_TRUE(Content(L"C:\\out\\readme-copy.txt").empty());
  reader->ExtractByName(L"C:\\out", L"README.TXT", 0x4);
  EXPECT_EQ(Content(L"C:\\out\\readme-copy.txt"), Bytes("read me"));

  reader->ExtractByName(L"C:\\full", L"core-10.vpx", kSfxFullVpxUnpacked);
  EXPECT_EQ(Content(L"C:\\full\\core-10.vpx"), Bytes(std::string(3000, 'p')));
  reader->ExtractByName(L"C:\\stored", L"core-10.vpx", kSfxFullVpxStored);
  EXPECT_EQ(Content(L"C:\\stored\\core-10.vpx"), SampleInput().files[1].stored);
  reader->ExtractByName(L"C:\\none", L"core-10.vpx", 0x3);  // bits of another kind
  EXPECT_TRUE(Content(L"C:\\none\\core-10.vpx").empty());

  try {
    reader->ExtractByName(L"C:\\out", L"missing.txt", 0x1);
    ADD_FAILURE() << "no such file";
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), ERROR_FILE_NOT_FOUND);
  }
  // Unpacking a plain entry fails with the wrapper's code.
  try {
    reader->ExtractByName(L"C:\\out", L"readme.txt", 0x3);
    ADD_FAILURE() << "a plain file does not unpack";
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(kErrorNotPacked));
  }
}

TEST_F(SfxExtractTest, EntryNamesThatLeaveTheTargetFolderAreRefused) {
  for (const wchar_t* name : {L"..\\evil.txt", L"C:\\evil.txt", L"sub/evil.txt", L"CON"}) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(name)));
    SfxWriterInput input = SampleInput();
    input.files[0].name = name;
    input.files[0].extra_name = L"..\\extra.txt";
    const std::vector<std::uint8_t> bytes = BuildSfxContainer(input);
    const auto reader = OpenContainer(bytes);
    try {
      reader->ExtractByName(L"C:\\target\\in", name, 0x5);
      ADD_FAILURE() << "extracted";
    } catch (const exceptions::error& e) {
      EXPECT_EQ(e.code(), ERROR_INVALID_NAME);
    }
    EXPECT_TRUE(Content(L"C:\\target\\evil.txt").empty());
    EXPECT_TRUE(Content(L"C:\\evil.txt").empty());
  }
}

// 47 bytes: a packed header of 24 bytes claiming nearly 4 GiB over 3 bytes of LZMA data, its offset field and
// the magic. Reachable without any signature, it must cost what the 3 bytes decode to.
TEST(SfxReaderMemoryTest, AHeaderClaimingGigabytesIsRefusedWithoutTheirMemory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<std::uint8_t> packed;
  ASSERT_EQ(PackBuffer(kPackerLzma, Bytes("a header"), packed), 0);
  packed.resize(kPackedHeaderSize + 3);
  for (int i = 0; i < 4; ++i) {
    packed[16 + i] = std::uint8_t(0xFFFFFFF0u >> (8 * i));
    packed[20 + i] = std::uint8_t(3u >> (8 * i));
  }
  std::vector<std::uint8_t> container = packed;
  for (int i = 0; i < 4; ++i) container.push_back(std::uint8_t(packed.size() >> (8 * i)));
  const std::string magic = "PLXsetupSelfExt2";
  container.insert(container.end(), magic.begin(), magic.end());
  ASSERT_EQ(container.size(), 47u);
  EXPECT_EXIT(plx::testing::exit_with_peak_growth_check([&] { OpenCode(container); }, 64u << 20),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(OpenCode(container), int(kErrorNotPacked));
}

}  // namespace
}  // namespace plx::mervik
