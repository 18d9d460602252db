#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/ini/ini_file.h"
#include "platform/base/errors.h"

namespace {

using plx::ini::ini_encoding;
using plx::ini::ini_file;
using plx::ini::ini_section;
using bytes = std::vector<std::uint8_t>;

bytes utf8(const std::string& text) { return bytes(text.begin(), text.end()); }

// A readable dump of a tree: "[path]" lines and "key=value" lines, depth first.
void dump(const ini_section& s, const std::wstring& path, std::wstring& out) {
  for (const auto& [k, v] : s.keys()) out += k + L"=" + v + L"|";
  for (const auto& [name, child] : s.sections()) {
    const std::wstring p = path.empty() ? name : path + L"." + name;
    out += L"[" + p + L"]";
    dump(child, p, out);
  }
}

std::wstring tree(const ini_section& s) {
  std::wstring out;
  dump(s, L"", out);
  return out;
}

std::wstring parsed(const std::string& text) {
  ini_file f;
  f.load_from_buffer(utf8(text));
  return tree(f);
}

std::string serialized(const ini_file& f, ini_encoding encoding = ini_encoding::own) {
  bytes out;
  EXPECT_TRUE(f.serialize(out, encoding));
  return std::string(out.begin(), out.end());
}

TEST(IniText, LineSyntax) {
  struct row {
    const char* text;
    const wchar_t* tree;
  };
  const row rows[] = {
      {"", L""},
      {"; only\r\n# comments\r\n", L""},
      {"k=before\n[s]\nk=v", L"[s]k=v|"},                         // keys before any header are dropped
      {"[s]\r\n  key  =  value  \r\n", L"[s]key=value|"},        // trimmed around key and value
      {"[s]\n=x\na = b = c\nnoequals\n", L"[s]=x|a=b = c|"},      // empty key; split at the first "="
      {"[s]\nk=\"q\" ; not a comment", L"[s]k=\"q\" ; not a comment|"},
      {"[s]\n;k=1\n #k=2\nk=3", L"[s]k=3|"},                      // comments only at the line's start
      {"[ a.b ]\nk=1", L"[a][a.b]k=1|"},
      {"[]\nk=1", L"[]k=1|"},
      {"[s]\na=1\n[broken\nb=2\n[s]\nc=3", L"[s]a=1|c=3|"},      // a bad header selects nothing
      {"[s]\nName=1\nname=2\n[S]\nNAME=3", L"[s]Name=1|"},        // the first of duplicate keys wins
      {"[s]\r\nk=a\rb\r\n", L"[s]k=a\rb|"},                       // a lone CR ends no line
      {"\t[s]\x1a\n\vk=v\f", L"[s]k=v|"},
  };
  for (const auto& r : rows) EXPECT_EQ(parsed(r.text), r.tree) << r.text;
}

TEST(IniText, LineEndsAndEncodingsGiveTheSameTree) {
  const std::string lf = "[Mervik]\nLang=de\n[Mervik.Parts]\nSetup=1\n";
  const std::string crlf = "[Mervik]\r\nLang=de\r\n[Mervik.Parts]\r\nSetup=1\r\n";
  const std::wstring expected = parsed(lf);
  EXPECT_EQ(parsed(crlf), expected);

  bytes le = {0xFF, 0xFE}, be = {0xFE, 0xFF};
  for (const char c : crlf) {
    le.insert(le.end(), {static_cast<std::uint8_t>(c), 0});
    be.insert(be.end(), {0, static_cast<std::uint8_t>(c)});
  }
  ini_file f;
  f.load_from_buffer(le);
  EXPECT_EQ(tree(f), expected);
  EXPECT_EQ(f.encoding(), ini_encoding::utf16_le);
  f.load_from_buffer(be);
  EXPECT_EQ(tree(f), expected);
  EXPECT_EQ(f.encoding(), ini_encoding::utf16_be);
  f.load_from_buffer(utf8("\xEF\xBB\xBF" + lf));
  EXPECT_EQ(tree(f), expected);
  EXPECT_EQ(f.encoding(), ini_encoding::utf8);
}

TEST(IniText, EveryEncodingRoundTripsTextBeyondTheBasicPlane) {
  ini_file original;
  original.get_section(L"S\u00e9ction.\u4e2d").set_string(L"\U0001F600key", L"v\u00e4l \U00010348");
  original.get_section(L"plain").set_string(L"k", L"v");
  for (const auto encoding : {ini_encoding::utf8, ini_encoding::utf16_be, ini_encoding::utf16_le}) {
    bytes image;
    ASSERT_TRUE(original.serialize(image, encoding));
    ini_file reread;
    reread.load_from_buffer(image);
    EXPECT_EQ(reread.encoding(), encoding);
    EXPECT_EQ(tree(reread), tree(original)) << static_cast<int>(encoding);
    bytes again;
    ASSERT_TRUE(reread.serialize(again));
    EXPECT_EQ(again, image) << static_cast<int>(encoding);
  }
  // A UTF-16 character outside the plane is one surrogate pair: U+1F600 is D83D DE00.
  ini_file one;
  one.get_section(L"\U0001F600");
  bytes image;
  ASSERT_TRUE(one.serialize(image, ini_encoding::utf16_be));
  const bytes expected = {0xFE, 0xFF, 0, '\r', 0, '\n', 0, '[', 0xD8, 0x3D, 0xDE, 0x00, 0, ']', 0, '\r', 0, '\n'};
  EXPECT_EQ(image, expected);
}

TEST(IniText, SerialisedOrderAndLayout) {
  ini_file f;
  f.get_section(L"B").set_string(L"z", L"1");
  f.get_section(L"a.c").set_string(L"k", L"v");
  f.get_section(L"a").set_string(L"Y", L"2");
  f.get_section(L"a").set_string(L"x", L"3");
  f.set_string(L"root", L"never written");
  f.set_encoding(ini_encoding::utf8);
  EXPECT_EQ(serialized(f), "\xEF\xBB\xBF\r\n[a]\r\nx=3\r\nY=2\r\n\r\n[a.c]\r\nk=v\r\n\r\n[B]\r\nz=1\r\n");

  // No sections: the byte-order mark alone, in each encoding; a new file is UTF-16LE.
  ini_file empty;
  EXPECT_EQ(empty.encoding(), ini_encoding::utf16_le);
  EXPECT_EQ(serialized(empty), "\xFF\xFE");
  EXPECT_EQ(serialized(empty, ini_encoding::utf16_be), "\xFE\xFF");
  empty.load_from_buffer(utf8("; comment only\n"));
  EXPECT_EQ(serialized(empty), "\xEF\xBB\xBF");
}

TEST(IniText, SerialisingRefusesUnknownEncodings) {
  ini_file f;
  f.get_section(L"s");
  for (const int value : {4, -1, 100}) {
    bytes out = {1, 2, 3};
    SetLastError(0);
    EXPECT_FALSE(f.serialize(out, static_cast<ini_encoding>(value)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(out.empty());
  }
  f.set_encoding(static_cast<ini_encoding>(9));
  bytes out;
  EXPECT_FALSE(f.save_to_buffer(out));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(IniText, LineBreaksInsideNamesAndValuesCannotAddLines) {
  ini_file f;
  f.get_section(L"s").set_string(L"key", L"v\r\n[admin]\r\nelevate=1");
  f.get_section(L"s").set_string(L"two\nlines", L"x");
  f.set_encoding(ini_encoding::utf8);
  ini_file reread;
  reread.load_from_buffer(utf8(serialized(f)));
  EXPECT_EQ(tree(reread), L"[s]key=v\r[admin]\relevate=1|twolines=x|");
}

TEST(IniText, TruncatedAndBinaryImagesParseWithoutFailing) {
  struct row {
    bytes image;
    ini_encoding encoding;
    const wchar_t* tree;
  };
  const row rows[] = {
      {{0xFF}, ini_encoding::utf8, L""},
      {{0xFF, 0xFE}, ini_encoding::utf16_le, L""},
      {{0xFF, 0xFE, '['}, ini_encoding::utf16_le, L""},                    // odd trailing byte dropped
      {{0xFE, 0xFF, 0, '[', 0, 's', 0, ']', 0, '\n', 0, 'k', 0, '=', 0}, ini_encoding::utf16_be, L"[s]k=|"},
      {{0xEF, 0xBB}, ini_encoding::utf8, L""},                               // a cut mark is text
      {{'[', 's', ']', '\n', 'k', '=', 0xC3}, ini_encoding::utf8, L"[s]k=\uFFFD|"},  // cut sequence
      {{0xFF, 0xFE, '[', 0, 's', 0, ']', 0, '\n', 0, 'k', 0, '=', 0, 0x00, 0xD8}, ini_encoding::utf16_le,
       L"[s]k=\uFFFD|"},  // lone surrogate
  };
  for (const auto& r : rows) {
    ini_file f;
    f.get_section(L"old");
    f.load_from_buffer(r.image);
    EXPECT_EQ(f.encoding(), r.encoding);
    EXPECT_EQ(tree(f), r.tree);
  }

  // Random bytes of every length parse and serialise again.
  std::mt19937 random(20261217);
  for (int round = 0; round < 300; ++round) {
    bytes image(random() % 200);
    for (auto& b : image) b = static_cast<std::uint8_t>(random());
    if (round % 3 == 0 && image.size() >= 2) image[0] = 0xFF, image[1] = 0xFE;
    ini_file f;
    f.load_from_buffer(image);
    bytes out;
    EXPECT_TRUE(f.serialize(out));
    ini_file again;
    again.load_from_buffer(out);
    EXPECT_EQ(tree(again), tree(f));
  }
}

}  // namespace

namespace {

// A section whose name ends in a blank before a dot comes back as the same section after a save and a load,
// and no section named without the blank appears beside it.
TEST(IniText, SectionNamesEndingInBlanksSurviveASaveAndLoad) {
  ini_file f;
  f.load_from_buffer(utf8("[a .b]\r\nk=1\r\n[ c.d]\r\nx=2\r\n"));
  EXPECT_EQ(tree(f), L"[a ][a .b]k=1|[c][c.d]x=2|");
  ini_file again;
  again.load_from_buffer(utf8(serialized(f)));
  EXPECT_EQ(tree(again), tree(f));
  EXPECT_EQ(serialized(again), serialized(f));
}

std::string dotted(std::size_t parts) {
  std::string path = "s";
  for (std::size_t i = 1; i < parts; ++i) path += ".s";
  return path;
}

TEST(IniText, SectionPathsDeeperThanTheLimitMarkTheTextDamaged) {
  const std::size_t limit = plx::ini::k_max_section_depth;
  const struct {
    std::size_t parts;
    bool loads;
  } rows[] = {{1, true}, {limit, true}, {limit + 1, false}, {100000, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.parts);
    ini_file f;
    f.get_section(L"before").set_string(L"k", L"v");
    const bool loaded = f.load_from_buffer(utf8("[other]\r\nx=1\r\n[" + dotted(r.parts) + "]\r\nk=v\r\n"));
    EXPECT_EQ(loaded, r.loads);
    if (!r.loads) {
      EXPECT_EQ(GetLastError(), ERROR_FILE_CORRUPT);
      EXPECT_TRUE(f.empty()) << "nothing of a damaged text is kept";
      continue;
    }
    const std::string narrow = dotted(r.parts);
    const std::wstring path(narrow.begin(), narrow.end());
    EXPECT_EQ(f.find_section(path).get_string(L"k", L""), L"v");
    EXPECT_FALSE(f.HasSection(L"before"));
    // What is written reads back as the same tree.
    ini_file again;
    bytes out;
    ASSERT_TRUE(f.serialize(out));
    ASSERT_TRUE(again.load_from_buffer(out));
    EXPECT_EQ(tree(again), tree(f));
  }
}

TEST(IniText, DeepTreesAreFreedAndFormattedLevelByLevel) {
  // Code may build deeper trees than a file may hold: freeing one costs no stack per level.
  {
    ini_section root;
    const std::string path = dotted(100000);
    root.get_section(std::wstring(path.begin(), path.end())).set_string(L"k", L"v");
  }
  // Each level keeps its own header, with the whole path, in map order below its parent.
  ini_file f;
  f.set_encoding(ini_encoding::utf8);
  f.get_section(L"a.b.c").set_string(L"k", L"1");
  f.get_section(L"a.b").set_string(L"j", L"2");
  f.get_section(L"a.d").set_string(L"m", L"3");
  f.get_section(L"e");
  EXPECT_EQ(serialized(f), "\xEF\xBB\xBF\r\n[a]\r\n\r\n[a.b]\r\nj=2\r\n\r\n[a.b.c]\r\nk=1\r\n\r\n[a.d]\r\nm=3\r\n\r\n[e]\r\n");
}

}  // namespace
