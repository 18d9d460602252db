// Finding the signature in a file's tail: every footer and text-block kind, the chained footers, PE files
// with a certificate table, text blocks inside XML comments and followed by white space, the paired form,
// and tails that must not be taken for a signature.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/signing/block_search.h"
#include "base/signing/signature_kinds.h"
#include "tools/sign/pe_image.h"
#include "tools/sign/signature_layout.h"

namespace plx::root {
namespace {

using bytes = std::vector<std::uint8_t>;

std::array<std::uint8_t, 64> signature_of(int seed) {
  std::array<std::uint8_t, 64> s{};
  for (int i = 0; i < 64; ++i) s[i] = std::uint8_t(seed * 37 + i * 11 + 1);
  return s;
}

bytes text_content(std::size_t size) {
  bytes b;
  const std::string line = "[Section]\r\nKey=Value\r\n";
  while (b.size() < size) b.insert(b.end(), line.begin(), line.end());
  b.resize(size);
  return b;
}

// A tail piece: a footer, a text block or plain bytes.
struct piece {
  enum { footer, block, raw } what;
  int kind;
  std::string text;
};
piece footer_of(int kind) { return {piece::footer, kind, {}}; }
piece block_of(int kind) { return {piece::block, kind, {}}; }
piece raw_of(std::string text) { return {piece::raw, -1, std::move(text)}; }

bytes with_tail(bytes content, const std::vector<piece>& tail) {
  for (const auto& p : tail) {
    const auto s = signature_of(p.kind);
    if (p.what == piece::footer) {
      sign::append(content, sign::footer_bytes(p.kind, s.data()));
    } else if (p.what == piece::block) {
      sign::append(content, sign::text_block(p.kind, s.data()));
    } else {
      sign::append(content, p.text);
    }
  }
  return content;
}

struct located {
  bool found;
  found_block block;
};
located locate(const bytes& file, std::uint32_t flags) {
  memory_block_source source(file.data(), file.size());
  located r{};
  r.found = locate_in_tail(source, flags, r.block);
  return r;
}

struct tail_case {
  const char* name;
  std::vector<piece> tail;
  std::uint32_t flags;
  int kind;          // -1: not found
  int pieces_before;  // how many tail pieces lie in the signed content
  bool paired = false;
};

class TailSearch : public ::testing::TestWithParam<tail_case> {};

TEST_P(TailSearch, FindsTheBlockWhereTheSignedContentEnds) {
  const auto& c = GetParam();
  const bytes content = text_content(300);
  const bytes file = with_tail(content, c.tail);
  const auto r = locate(file, c.flags);
  if (c.kind < 0) {
    EXPECT_FALSE(r.found) << "found kind " << r.block.kind << " at " << r.block.offset;
    return;
  }
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.block.kind, c.kind);
  const bytes signed_part = with_tail(content, {c.tail.begin(), c.tail.begin() + c.pieces_before});
  EXPECT_EQ(r.block.offset, signed_part.size());
  const auto expected = signature_of(c.kind);
  const std::uint32_t n = signature_size_of(c.kind);
  EXPECT_EQ(0, std::memcmp(r.block.signature.data(), expected.data(), n));
  for (std::uint32_t i = n; i < 64; ++i) {
    ASSERT_EQ(r.block.signature[i], 0) << "byte " << i << " after the signature";
  }
  if (c.kind == kind_text_dsa1024) {
    EXPECT_EQ(r.block.paired, c.paired);
  }
}

const std::string k_spaces_121(121, ' ');

INSTANTIATE_TEST_SUITE_P(
    Tails, TailSearch,
    ::testing::Values(
        tail_case{"kind1", {footer_of(1)}, 1, 1, 0},
        tail_case{"kind5", {footer_of(5)}, 1, 5, 0},
        tail_case{"kind7", {footer_of(7)}, 1, 7, 0},
        tail_case{"chain51_mode1", {footer_of(5), footer_of(1)}, 1, 5, 0},
        tail_case{"chain51_mode2", {footer_of(5), footer_of(1)}, 2, 5, 0},
        tail_case{"chain751", {footer_of(7), footer_of(5), footer_of(1)}, 2, 7, 0},
        tail_case{"kind0", {block_of(0)}, 2, 0, 0},
        tail_case{"kind4", {block_of(4)}, 2, 4, 0},
        tail_case{"kind6", {block_of(6)}, 2, 6, 0},
        tail_case{"kind0_in_xml_comment", {raw_of("<!-- "), block_of(0), raw_of(" -->\r\n")}, 2, 0, 1},
        tail_case{"kind6_in_xml_comment", {raw_of("<!-- "), block_of(6), raw_of(" -->\n\n \t")}, 2, 6, 1},
        tail_case{"kind0_119_blanks", {block_of(0), raw_of(std::string(119, '\n'))}, 2, 0, 0},
        tail_case{"kind0_121_blanks", {block_of(0), raw_of(k_spaces_121)}, 2, -1, 0},
        tail_case{"kind0_text_after", {block_of(0), raw_of("\r\nx")}, 2, -1, 0},
        tail_case{"kind2_mode1", {block_of(2), raw_of("\r\n")}, 1, 2, 0},
        tail_case{"kind2_mode3", {block_of(2)}, 3, 2, 0},
        tail_case{"kind2_mode2", {block_of(2)}, 2, -1, 0},
        tail_case{"kind2_mode4", {block_of(2)}, 4, -1, 0},
        tail_case{"kind0_not_in_mode3", {block_of(0)}, 3, -1, 0},
        tail_case{"text_mode_skips_footers", {footer_of(5)}, 0x31, -1, 0},
        tail_case{"pair_text_mode_40", {block_of(0), block_of(0)}, 0x41, 0, 0, true},
        tail_case{"pair_text_mode_20", {block_of(0), block_of(0), raw_of("\r\n")}, 0x21, 0, 0, true},
        tail_case{"single_text_mode_40", {block_of(0)}, 0x41, 0, 0, false},
        tail_case{"single_text_mode_20", {block_of(0)}, 0x21, -1, 0},
        tail_case{"pair_outside_text_mode_takes_last", {block_of(0), block_of(0)}, 2, 0, 1},
        tail_case{"nothing", {raw_of("no signature here")}, 1, -1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextBlock, HexDigitsOfEitherCaseDecodeAndOtherCharactersRefuse) {
  const bytes content = text_content(200);
  const auto s = signature_of(0);
  const std::string block = sign::text_block(0, s.data());
  std::string lower = block;
  for (std::size_t i = 8; i < 88; ++i) lower[i] = char(std::tolower(lower[i]));
  bytes file = content;
  sign::append(file, lower);
  auto r = locate(file, 2);
  ASSERT_TRUE(r.found);
  EXPECT_EQ(0, std::memcmp(r.block.signature.data(), s.data(), 40));

  std::string broken = block;
  broken[50] = 'G';
  file = content;
  sign::append(file, broken);
  EXPECT_FALSE(locate(file, 2).found);
}

TEST(BinaryFooter, AMagicWithoutRoomForItsSignatureIsNoFooter) {
  for (int kind : {1, 5, 7}) {
    const auto s = signature_of(kind);
    const bytes footer = sign::footer_bytes(kind, s.data());
    const bytes file(footer.end() - 20, footer.end());
    EXPECT_FALSE(locate(file, 1).found) << "kind " << kind;
    const bytes exact(footer.begin(), footer.end());
    const auto r = locate(exact, 1);
    ASSERT_TRUE(r.found) << "kind " << kind;
    EXPECT_EQ(r.block.offset, 0u);
  }
}

// A source whose bytes below `readable_from` cannot be read.
class unreadable_head final : public block_source {
 public:
  unreadable_head(const bytes& b, std::uint64_t readable_from) : inner_(b.data(), b.size()), from_(readable_from) {}
  std::uint64_t size() const override { return inner_.size(); }
  bool read_at(std::uint64_t offset, void* buffer, std::uint32_t length) override {
    return offset >= from_ && inner_.read_at(offset, buffer, length);
  }
  void mark_read_fault() override { ++faults; }
  int faults = 0;

 private:
  memory_block_source inner_;
  std::uint64_t from_;
};

TEST(BinaryFooter, AnUnreadableSignatureIsAReadFault) {
  const bytes file = with_tail(text_content(100), {footer_of(5)});
  unreadable_head source(file, file.size() - 8);
  found_block found;
  EXPECT_FALSE(search_binary_footer(source, found));
  EXPECT_EQ(source.faults, 1);
}

// A source that counts the reads made of it.
class counting_source final : public block_source {
 public:
  explicit counting_source(const bytes& b) : inner_(b.data(), b.size()) {}
  std::uint64_t size() const override { return inner_.size(); }
  bool read_at(std::uint64_t offset, void* buffer, std::uint32_t length) override {
    ++reads;
    return inner_.read_at(offset, buffer, length);
  }
  void mark_read_fault() override {}
  int reads = 0;

 private:
  memory_block_source inner_;
};

// " -->" steps are free of the 120-byte budget, so a crafted tail may hold any number of them: the scan must
// still cost a few reads per window of the tail, not one per step.
TEST(TextBlock, ALongRunOfCommentEndsCostsFewReads) {
  std::string run;
  for (int i = 0; i < 65536; ++i) run += " -->";  // 256 KiB
  struct run_case {
    const char* name;
    std::vector<piece> tail;
    bool paired_form;
    int kind;  // -1: not found
  } const cases[] = {
      {"block_then_run", {block_of(0), raw_of(run)}, false, 0},
      {"paired_block_then_run", {block_of(0), block_of(0), raw_of(run + "\r\n")}, true, 0},
      {"kind6_then_run", {block_of(6), raw_of(run)}, false, 6},
      {"run_without_block", {raw_of(run)}, false, -1},
  };
  for (const auto& c : cases) {
    const bytes file = with_tail(text_content(300), c.tail);
    counting_source source(file);
    found_block found;
    const bool located = search_text_block(source, c.paired_form, true, found);
    EXPECT_EQ(located, c.kind >= 0) << c.name;
    if (located) {
      EXPECT_EQ(found.kind, c.kind) << c.name;
      EXPECT_EQ(found.offset, 300u) << c.name;
    }
    EXPECT_LT(source.reads, 32) << c.name;
  }
}

// A tail whose head cannot be read is still searched step by step where it can be read.
TEST(TextBlock, AnUnreadableHeadStillLetsTheBlockBeFound) {
  const bytes file = with_tail(text_content(300), {block_of(0), raw_of(" --> -->\r\n")});
  unreadable_head source(file, 300);
  found_block found;
  ASSERT_TRUE(search_text_block(source, false, true, found));
  EXPECT_EQ(found.offset, 300u);
}

struct pe_case {
  const char* name;
  std::uint16_t machine;
  bool pe32_plus;
  std::size_t padding;
  std::vector<int> footers;
};

class PeFooter : public ::testing::TestWithParam<pe_case> {};

// The signer puts the footers before the certificate table, padded with zeros to the table's alignment.
TEST_P(PeFooter, TheFooterBeforeTheCertificateTableIsFound) {
  const auto& c = GetParam();
  sign::pe_options options;
  options.machine = c.machine;
  options.pe32_plus = c.pe32_plus;
  options.body_size = 1000;
  bytes image = sign::make_pe(options);
  const auto entry = sign::find_certificate_entry(image);
  ASSERT_TRUE(entry);
  const std::size_t content = image.size();
  for (int kind : c.footers) sign::append(image, sign::footer_bytes(kind, signature_of(kind).data()));
  image.insert(image.end(), c.padding, 0);
  const bytes table(300, 0xA5);
  sign::write_certificate_entry(image, entry->field_offset, std::uint32_t(image.size()), std::uint32_t(table.size()));
  sign::append(image, table);

  const auto r = locate(image, 1);
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.block.kind, c.footers.front());
  EXPECT_EQ(r.block.offset, content);
}

INSTANTIATE_TEST_SUITE_P(
    Images, PeFooter,
    ::testing::Values(pe_case{"x64_kind5", 0x8664, true, 0, {5}}, pe_case{"x64_kind7_pad7", 0x8664, true, 7, {7}},
                      pe_case{"arm64_kind1_pad3", 0xAA64, true, 3, {1}},
                      pe_case{"x86_kind5_pad5", 0x14C, false, 5, {5}},
                      pe_case{"x86_chain751_pad1", 0x14C, false, 1, {7, 5, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PeFooter, MoreThanSevenPaddingBytesHideTheFooter) {
  bytes image = sign::make_pe({});
  const auto entry = sign::find_certificate_entry(image);
  sign::append(image, sign::footer_bytes(5, signature_of(5).data()));
  image.insert(image.end(), 8, 0);
  sign::write_certificate_entry(image, entry->field_offset, std::uint32_t(image.size()), 16);
  image.insert(image.end(), 16, 0xEE);
  EXPECT_FALSE(locate(image, 1).found);
}

TEST(PeFooter, ACertificateTableOffsetPastTheEndIsIgnored) {
  bytes image = sign::make_pe({});
  const auto entry = sign::find_certificate_entry(image);
  sign::write_certificate_entry(image, entry->field_offset, 0xFFFFFFF0u, 16);
  const std::size_t content = image.size();
  sign::append(image, sign::footer_bytes(7, signature_of(7).data()));
  const auto r = locate(image, 1);
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.block.offset, content);
}

}  // namespace
}  // namespace plx::root
