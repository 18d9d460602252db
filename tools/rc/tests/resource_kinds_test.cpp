// The resource compiler's dialogs, bitmaps, icons and included descriptions, read back from this program's
// own resources (tests/kinds/main.json, which includes ui.json), and descriptions it refuses.
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/gui/gdi/gdi.h"
#include "platform/gui/gdi/resource_pictures.h"
#include "platform/modules/modules.h"
#include "platform/modules/resources.h"
#include "tests/support/machine_fixture.h"

namespace {

// The wide form of the type number, as FindResourceW takes it; the number stands in the pointer
// itself.
#define RT_DIALOG_ID MAKEINTRESOURCEW(5)

// Reads resources back through the Windows resource calls, so these tests cover the compiler and
// the loader together.
class ResourceKinds : public plx::testing::machine_test {
 protected:
  HMODULE self() const { return GetModuleHandleW(nullptr); }
  std::vector<std::uint8_t> bytes_of(LPCWSTR name, LPCWSTR type) const {
    const HRSRC found = FindResourceW(self(), name, type);
    // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a value,
    // so the null case is handled on its own below.
    EXPECT_NE(found, nullptr) << GetLastError();
    if (!found) return {};
    const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(self(), found)));
    return {data, data + SizeofResource(self(), found)};
  }
  // Tells which RT_ICON id an icon was made from, so a test can see which picture of a group was
  // chosen.
  static WORD icon_resource(HICON icon) {
    plx::platform::icon_facts f;
    EXPECT_TRUE(plx::platform::describe_icon(icon, f));
    return f.resource;
  }
};

// A reader of the template's little-endian fields in order.
struct reader {
  // A reference, so the vector has to outlive the reader.
  const std::vector<std::uint8_t>& b;
  std::size_t at = 0;
  std::uint32_t u16() {
    // at() throws past the end, so a template that is too short fails the test instead of reading
    // foreign memory.
    const std::uint32_t v = b.at(at) | b.at(at + 1) << 8;
    at += 2;
    return v;
  }
  std::uint32_t u32() { return u16() | u16() << 16; }
  std::u16string text() {
    std::u16string s;
    for (std::uint32_t c = u16(); c != 0; c = u16()) s.push_back(static_cast<char16_t>(c));
    return s;
  }
};

TEST_F(ResourceKinds, ADialogIsWrittenAsAnExtendedTemplate) {
  const std::vector<std::uint8_t> t = bytes_of(MAKEINTRESOURCEW(100), RT_DIALOG_ID);
  reader r{t};
  EXPECT_EQ(r.u16(), 1u);       // dlgVer
  EXPECT_EQ(r.u16(), 0xFFFFu);  // signature
  EXPECT_EQ(r.u32(), 7u);       // help id
  EXPECT_EQ(r.u32(), 0x8u);     // extended style
  EXPECT_EQ(r.u32(), 0x80C80040u) << "a font sets DS_SETFONT";
  EXPECT_EQ(r.u16(), 0u);  // no controls
  // The reader returns unsigned values; the cast brings back the sign of a position left of the
  // origin.
  EXPECT_EQ(static_cast<std::int16_t>(r.u16()), -4);
  EXPECT_EQ(r.u16(), 10u);
  EXPECT_EQ(r.u16(), 300u);
  EXPECT_EQ(r.u16(), 180u);
  EXPECT_EQ(r.u16(), 0u);  // no menu
  EXPECT_EQ(r.u16(), 0u);  // the system's class
  // The caption holds a two-byte and a four-byte UTF-8 character, the latter a surrogate pair in
  // UTF-16.
  EXPECT_EQ(r.text(), u"Setup \u00e9\U0001D11E");
  EXPECT_EQ(r.u16(), 9u);
  EXPECT_EQ(r.u16(), 700u);
  EXPECT_EQ(r.b.at(r.at++), 1u);  // italic
  EXPECT_EQ(r.b.at(r.at++), 1u);  // charset
  EXPECT_EQ(r.text(), u"Segoe UI");
  // Nothing may follow the face name, as the dialog has no controls.
  EXPECT_EQ(r.at, t.size());

  // Without a font the template ends with its caption.
  const std::vector<std::uint8_t> plain = bytes_of(L"plain", RT_DIALOG_ID);
  reader p{plain};
  // Skips version, signature, help id and extended style: 2 + 2 + 4 + 4 bytes.
  p.at = 12;
  EXPECT_EQ(p.u32(), 0x80000000u);
  // The 12 bytes skipped, 4 of style, 2 for the control count, 8 for the rectangle, and 2 each for
  // the empty menu, class and caption.
  EXPECT_EQ(plain.size(), 32u);
}

TEST_F(ResourceKinds, IconsOfBothDescriptionsLoadAtTheirSizes) {
  // The including description's icon takes the first picture ids, the included one's the next.
  const std::vector<std::uint8_t> group = bytes_of(MAKEINTRESOURCEW(101), RT_GROUP_ICON);
  // A 6-byte header and three entries of 14 bytes.
  ASSERT_EQ(group.size(), 6u + 3 * 14);
  struct row {
    LPCWSTR name;
    int size;
    WORD resource;
  };
  // "MAIN" and "main" must find the same group, and "#101" is the text form of id 101. Its
  // pictures start at 4, which shows that the ids ran on from the description read before.
  for (const row& r : {row{L"MAIN", 16, 1}, row{L"main", 32, 2}, row{L"#101", 16, 4}, row{L"#101", 32, 5},
                       row{L"#101", 48, 6}}) {
    const auto icon = static_cast<HICON>(LoadImageW(self(), r.name, IMAGE_ICON, r.size, r.size, 0));
    ASSERT_NE(icon, nullptr) << GetLastError();
    EXPECT_EQ(icon_resource(icon), r.resource) << r.size;
    DestroyIcon(icon);
  }
  // LoadIconW asks for the default icon size, which picks the 32-pixel picture.
  EXPECT_EQ(icon_resource(LoadIconW(self(), MAKEINTRESOURCEW(101))), 5);
}

TEST_F(ResourceKinds, ABitmapLosesItsFileHeaderAndKeepsItsPixels) {
  const HBITMAP bitmap = LoadBitmapW(self(), MAKEINTRESOURCEW(201));
  ASSERT_NE(bitmap, nullptr) << GetLastError();
  BITMAP info{};
  ASSERT_EQ(GetObjectW(bitmap, sizeof(info), &info), static_cast<int>(sizeof(info)));
  EXPECT_EQ(info.bmWidth, 2);
  EXPECT_EQ(info.bmHeight, 2);
  const HDC memory = CreateCompatibleDC(nullptr);
  // The old bitmap is kept and selected again before the clean-up, because a bitmap still selected
  // into a DC cannot be deleted.
  const HGDIOBJ before = SelectObject(memory, bitmap);
  EXPECT_EQ(GetPixel(memory, 0, 0) & 0xFFFFFF, RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(memory, 1, 0) & 0xFFFFFF, RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(memory, 0, 1) & 0xFFFFFF, RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(memory, 1, 1) & 0xFFFFFF, RGB(255, 255, 255));
  SelectObject(memory, before);
  DeleteDC(memory);
  DeleteObject(bitmap);
  // A 40-byte info header and two rows of 8 bytes; a gap carried over from the file would make the
  // data longer.
  EXPECT_EQ(bytes_of(MAKEINTRESOURCEW(201), RT_BITMAP).size(), 40u + 2 * 8) << "the gap before the rows is gone";
}

// Two levels of includes: the engine's description includes the user interface's, and test descriptions
// include the engine's.
TEST(ResourceCompiler, IncludedDescriptionsMayIncludeOthers) {
  const plx::testing::temp_machine machine;
  const std::filesystem::path dir = machine.root() / "rc";
  std::filesystem::create_directories(dir / "inner");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // compiler starts.
  std::ofstream(dir / "description.json") << R"({"include": ["inner/middle.json"], "string_tables": {"1033": {"1": "top"}}})";
  // "last.json" is found only if the path is taken from inner/, the folder of the description that
  // names it.
  std::ofstream(dir / "inner" / "middle.json") << R"({"include": ["last.json"], "string_tables": {"1033": {"2": "middle"}}})";
  std::ofstream(dir / "inner" / "last.json") << R"({"string_tables": {"1033": {"3": "last"}}})";
  const std::string command =
      std::string(PLX_RC_PROGRAM) + " " + (dir / "description.json").string() + " " + (dir / "out.bin").string();
  EXPECT_EQ(std::system(command.c_str()), 0);
  // Now the middle and the last description both give string 2, while the top one gives neither of
  // them.
  std::ofstream(dir / "inner" / "last.json") << R"({"string_tables": {"1033": {"2": "again"}}})";
  EXPECT_NE(std::system((command + " 2>/dev/null").c_str()), 0) << "a string given twice across levels";
}

TEST_F(ResourceKinds, AnIncludedDescriptionsStringsJoinTheIncludingOnes) {
  wchar_t text[32];
  // LoadStringW returns the length without the terminator.
  EXPECT_EQ(LoadStringW(self(), 1, text, 32), 6);
  EXPECT_STREQ(text, L"Engine");
  // Id 300 lies in another block than id 1, so a second string resource is read here.
  EXPECT_EQ(LoadStringW(self(), 300, text, 32), 5);
  EXPECT_STREQ(text, L"Setup");
}

// Descriptions the compiler refuses, each with the reason it gives.
TEST(ResourceCompiler, RefusesDescriptionsThatDoNotHoldTogether) {
  const plx::testing::temp_machine machine;
  const std::filesystem::path dir = machine.root() / "rc";
  std::filesystem::create_directories(dir);
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  };
  write("not_an.ico", "PLAIN TEXT");
  // The right two letters at the start, but only three bytes in all.
  write("short.bmp", "BM\x10");
  // Spelled with "./" so that comparing the paths as plain text would not notice the loop.
  write("loop.json", R"({"include": ["./loop.json"]})");
  // A chain nine descriptions deep: chain1.json includes chain2.json, and so on.
  for (int level = 1; level <= 9; ++level) {
    // description.json includes chain1.json at depth 1, so chain9.json comes at depth 9, one past
    // the limit. It includes nothing itself, so depth is the only ground to refuse it.
    write("chain" + std::to_string(level) + ".json",
          level < 9 ? R"({"include": ["chain)" + std::to_string(level + 1) + R"(.json"]})" : std::string("{}"));
  }
  struct row {
    const char* description;
    const char* reason;
  };
  // Each reason is a part of the expected message. The two dialogs named 1 clash because both also
  // take the default language.
  const std::vector<row> rows = {
      {R"({"icons": [{"name": 1, "path": "not_an.ico"}]})", "not an ICO file"},
      {R"({"bitmaps": [{"name": 1, "path": "short.bmp"}]})", "not a BMP file"},
      {R"({"include": ["loop.json"]})", "is included twice"},
      {R"({"include": ["chain1.json"]})", "deeper than 8 levels"},
      {R"({"dialogs": [{"name": 1, "width": 70000}]})", "dialogs width"},
      {R"({"dialogs": [{"name": 1, "font": {"size": 9}}]})", "font: name missing"},
      {R"({"dialogs": [{"name": 1}, {"name": 1}]})", "duplicate resource"},
  };
  for (const row& r : rows) {
    write("description.json", r.description);
    // popen reads standard output only, and the compiler gives its reasons on standard error.
    const std::string command = std::string(PLX_RC_PROGRAM) + " " + (dir / "description.json").string() + " " +
                                (dir / "out.bin").string() + " 2>&1";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string said;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out)) said += buffer;
    const int status = pclose(out);
    EXPECT_NE(status, 0) << r.description;
    // The exit status alone would also accept a refusal for some other reason, so the message is
    // checked too.
    EXPECT_NE(said.find(r.reason), std::string::npos) << r.description << " said: " << said;
  }
}

}  // namespace
