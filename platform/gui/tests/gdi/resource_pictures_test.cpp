// Icons and bitmaps of a module's resources, read from a PE file loaded as data, and a window's icons.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/gui/gdi/gdi.h"
#include "platform/gui/gdi/resource_pictures.h"
#include "platform/gui/tests/gdi/picture_fixtures.h"
#include "platform/gui/tests/window_test_support.h"
#include "platform/modules/modules.h"
#include "platform/modules/resources.h"
#include "platform/modules/tests/modules/pe_writer.h"

namespace {

using namespace plx::testing;
using plx::rc::resource;
using plx::rc::resource_id;

// Builds a DLL in memory whose resources hold good and deliberately broken icons and bitmaps, then
// checks what the Win32 loading calls make of them. pictures() lists the resources, the fixture
// writes them into a PE file and loads it as data before each test, and the tests load by the ids
// and names given there. An id in a test table therefore means nothing without its entry in
// pictures(). Icon checks go through describe_icon, which reports the RT_ICON id the loader
// picked; bitmap checks read the pixels back through a memory context.
constexpr std::uint16_t k_rt_bitmap = 2, k_rt_icon = 3, k_rt_group_icon = 14;

// 0x409 is US English, the one language every resource here carries. This overload takes a ready
// id, which a text name such as u"APP" needs; the one below wraps a number and forwards to it.
resource entry(std::uint16_t type, resource_id name, bytes data) { return {resource_id::of(type), std::move(name), 0x409, std::move(data)}; }
resource entry(std::uint16_t type, std::uint16_t name, bytes data) { return entry(type, resource_id::of(name), std::move(data)); }

// Six different colours for a 3 × 2 picture, top row first, so swapped rows or swapped red and
// blue change at least one expected pixel. Three pixels take 9 bytes, so each stored row also
// carries 3 bytes of padding.
const std::vector<std::uint32_t> k_colors = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255),
                                             RGB(1, 2, 3),   RGB(250, 128, 7), RGB(255, 255, 255)};

// The group entries leave their byte count at 0, as icon_group writes what it is given. The good
// icons must still load, so the count in the group cannot be what decides a picture's length.
std::vector<resource> pictures() {
  std::vector<resource> out;
  // Icon 101 in three sizes, listed out of order; its pictures are RT_ICON 1 to 3.
  out.push_back(entry(k_rt_group_icon, 101, icon_group({{32, 32, 2}, {16, 32, 1}, {48, 8, 3}})));
  out.push_back(entry(k_rt_icon, 1, icon_picture(16, 32)));
  out.push_back(entry(k_rt_icon, 2, icon_picture(32, 32)));
  // The APP group lists this picture too, as 32 pixels at 8 bits. Its id differs from that of the
  // 32-bit entry, which is how the test sees which depth won.
  out.push_back(entry(k_rt_icon, 3, icon_picture(48, 8)));
  // A group of a name, with two pictures of one size at different depths.
  out.push_back(entry(k_rt_group_icon, resource_id::of(u"APP"), icon_group({{32, 8, 3}, {32, 32, 2}})));
  // A group naming a picture that is missing, one that is a cursor group, and one whose picture is cut short.
  out.push_back(entry(k_rt_group_icon, 102, icon_group({{32, 32, 9}})));
  // Byte 2 is the low byte of the group's type field, 1 for icons and 2 for cursors. The picture
  // it names, RT_ICON 2, is intact, so the type alone has to make the load fail.
  bytes cursors = icon_group({{32, 32, 2}});
  cursors[2] = 2;
  out.push_back(entry(k_rt_group_icon, 103, cursors));
  // A whole 32 × 32 picture at 32 bits takes 40 + 4096 + 128 = 4264 bytes: header, colour rows and
  // mask. Dropping one byte cuts only the end of the mask.
  bytes short_picture = icon_picture(32, 32);
  short_picture.resize(short_picture.size() - 1);
  out.push_back(entry(k_rt_icon, 4, short_picture));
  out.push_back(entry(k_rt_group_icon, 104, icon_group({{32, 32, 4}})));
  // Bitmaps: 3 × 2 at 24 bits bottom-up, the same top-down, 4 × 2 at 4 bits, and one cut short.
  out.push_back(entry(k_rt_bitmap, 201, dib_24(3, 2, k_colors)));
  out.push_back(entry(k_rt_bitmap, 202, dib_24(3, 2, k_colors, true)));
  // Two indexes share a byte, the left pixel in the high half: the rows begin 01 21 and 22 01,
  // each padded to 4 bytes. The palette has 3 entries instead of the 16 that 4 bits allow, so the
  // pixel offset depends on the count in the header.
  out.push_back(entry(k_rt_bitmap, 203,
                      dib_4(4, 2, {RGB(0, 0, 0), RGB(200, 10, 20), RGB(5, 6, 7)}, {0, 1, 2, 1, 2, 2, 0, 1})));
  // The full bitmap is 40 + 2 × 12 = 64 bytes. The byte removed is padding of the last stored row,
  // so all the pixels are still there and the load must fail on length alone.
  bytes cut = dib_24(3, 2, k_colors);
  cut.resize(cut.size() - 1);
  out.push_back(entry(k_rt_bitmap, 204, cut));
  return out;
}

class ResourcePictures : public window_test {
 protected:
  void SetUp() override {
    window_test::SetUp();
    write_file(machine().host_c("Program Files\\Test\\Pictures.dll"), build_pe(pictures(), true).bytes);
    // LOAD_LIBRARY_AS_DATAFILE maps the file for its resources without running an entry point.
    module_ = LoadLibraryExW(L"C:\\Program Files\\Test\\Pictures.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after the assertion in SetUp failed, and module_ is then
    // still null. The module goes before the base class takes down what it was loaded in.
    FreeLibrary(module_);
    window_test::TearDown();
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
  // the caller compares default facts, so further mismatches may follow the first.
  static plx::platform::icon_facts facts(HANDLE icon) {
    plx::platform::icon_facts f;
    EXPECT_TRUE(plx::platform::describe_icon(static_cast<HICON>(icon), f));
    return f;
  }

  HMODULE module_ = nullptr;
};

TEST_F(ResourcePictures, AnIconIsThePictureNearestTheSizeAskedFor) {
  struct row {
    const char* what;
    LPCWSTR name;
    int cx, cy;
    UINT flags;
    int width;
    WORD resource;
  };
  // The width also serves as the expected height. The name L"app" finds the group stored as APP,
  // so case does not matter, and L"#101" is the decimal spelling of id 101.
  const std::vector<row> rows = {
      {"exactly 16", MAKEINTRESOURCEW(101), 16, 16, 0, 16, 1},
      {"20 lies nearest 16", MAKEINTRESOURCEW(101), 20, 20, 0, 16, 1},
      {"24, as near 16 as 32, takes the larger", MAKEINTRESOURCEW(101), 24, 24, 0, 32, 2},
      {"40, as near 32 as 48, takes the larger", MAKEINTRESOURCEW(101), 40, 40, 0, 48, 3},
      {"256 takes the largest", MAKEINTRESOURCEW(101), 256, 256, 0, 48, 3},
      {"no size: the group's first picture", MAKEINTRESOURCEW(101), 0, 0, 0, 32, 2},
      {"the default size", MAKEINTRESOURCEW(101), 0, 0, LR_DEFAULTSIZE, 32, 2},
      {"by name, the deeper of one size", L"app", 32, 32, 0, 32, 2},
      {"by name as a number", L"#101", 48, 48, 0, 48, 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const HANDLE icon = LoadImageW(module_, r.name, IMAGE_ICON, r.cx, r.cy, r.flags);
    ASSERT_NE(icon, nullptr) << GetLastError();
    const plx::platform::icon_facts f = facts(icon);
    EXPECT_EQ(f.width, r.width);
    EXPECT_EQ(f.height, r.width);
    EXPECT_EQ(f.resource, r.resource);
    // Loaded without LR_SHARED, each icon belongs to the test and is destroyed here.
    EXPECT_TRUE(DestroyIcon(static_cast<HICON>(icon)));
  }
  // LoadIconW takes the system's icon size and shares one handle.
  const HICON shared = LoadIconW(module_, MAKEINTRESOURCEW(101));
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(facts(shared).resource, 2);
  EXPECT_EQ(LoadIconW(module_, L"#101"), shared);
  // The size is part of what identifies a shared icon: 32 × 32 gives back LoadIconW's handle,
  // while 16 × 16 gets one of its own.
  EXPECT_EQ(LoadImageW(module_, MAKEINTRESOURCEW(101), IMAGE_ICON, 32, 32, LR_SHARED), shared);
  EXPECT_NE(LoadImageW(module_, MAKEINTRESOURCEW(101), IMAGE_ICON, 16, 16, LR_SHARED), shared);
}

TEST_F(ResourcePictures, MissingAndMalformedIconsFailWithTheirErrors) {
  struct row {
    const char* what;
    HMODULE module;
    LPCWSTR name;
    UINT type;
    UINT flags;
    DWORD error;
  };
  // Group 101 is sound, so the cursor row fails for its type alone. A missing group and a missing
  // picture inside a group give the same error.
  const std::vector<row> rows = {
      {"no such group", module_, MAKEINTRESOURCEW(999), IMAGE_ICON, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"a picture the group names is missing", module_, MAKEINTRESOURCEW(102), IMAGE_ICON, 0,
       ERROR_RESOURCE_NAME_NOT_FOUND},
      {"a group of cursors", module_, MAKEINTRESOURCEW(103), IMAGE_ICON, 0, ERROR_INVALID_DATA},
      {"a picture cut short", module_, MAKEINTRESOURCEW(104), IMAGE_ICON, 0, ERROR_INVALID_DATA},
      {"a cursor", module_, MAKEINTRESOURCEW(101), IMAGE_CURSOR, 0, ERROR_NOT_SUPPORTED},
      {"from a file", module_, L"C:\\a.ico", IMAGE_ICON, LR_LOADFROMFILE, ERROR_NOT_SUPPORTED},
  };
  for (const row& r : rows) {
    // Clearing the error first keeps a code left by the previous row from passing for this one, as
    // neighbouring rows expect the same value.
    SetLastError(0);
    EXPECT_EQ(LoadImageW(r.module, r.name, r.type, 32, 32, r.flags), nullptr) << r.what;
    EXPECT_EQ(GetLastError(), r.error) << r.what;
  }
  SetLastError(0);
  EXPECT_EQ(LoadIconW(module_, MAKEINTRESOURCEW(103)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

TEST_F(ResourcePictures, OnlyUnsharedIconsAreDestroyed) {
  const HANDLE own = LoadImageW(module_, MAKEINTRESOURCEW(101), IMAGE_ICON, 16, 16, 0);
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(DestroyIcon(static_cast<HICON>(own)));
  plx::platform::icon_facts f;
  // A destroyed handle no longer describes anything, and destroying it again fails with an error
  // of its own.
  EXPECT_FALSE(plx::platform::describe_icon(static_cast<HICON>(own), f));
  SetLastError(0);
  EXPECT_FALSE(DestroyIcon(static_cast<HICON>(own)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ICON_HANDLE);

  const HICON shared = LoadIconW(module_, MAKEINTRESOURCEW(101));
  // For a shared icon DestroyIcon answers TRUE but keeps the icon, so the next load returns the
  // same handle.
  EXPECT_TRUE(DestroyIcon(shared));
  EXPECT_TRUE(plx::platform::describe_icon(shared, f)) << "a shared icon outlives DestroyIcon";
  EXPECT_EQ(LoadIconW(module_, MAKEINTRESOURCEW(101)), shared);

  const HICON stock = LoadIconW(nullptr, IDI_APPLICATION);
  EXPECT_TRUE(DestroyIcon(stock));
  EXPECT_EQ(LoadImageW(nullptr, IDI_APPLICATION, IMAGE_ICON, 0, 0, LR_SHARED), stock);
  EXPECT_FALSE(DestroyIcon(reinterpret_cast<HICON>(0x4242)));
}

TEST_F(ResourcePictures, AWindowKeepsItsBigAndSmallIcons) {
  const HWND window = make_window();
  ASSERT_NE(window, nullptr);
  const HICON big = LoadIconW(module_, MAKEINTRESOURCEW(101));
  const auto small = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(101), IMAGE_ICON, 16, 16, LR_SHARED));
  // The checks below tell the two slots apart by handle, so they would prove nothing if both icons
  // were the same.
  ASSERT_NE(big, small);
  const auto as_icon = [](LRESULT v) { return reinterpret_cast<HICON>(v); };
  EXPECT_EQ(as_icon(SendMessageW(window, WM_GETICON, ICON_BIG, 0)), nullptr);
  EXPECT_EQ(as_icon(SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big))), nullptr);
  EXPECT_EQ(as_icon(SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small))), nullptr);
  EXPECT_EQ(as_icon(SendMessageW(window, WM_GETICON, ICON_BIG, 0)), big);
  EXPECT_EQ(as_icon(SendMessageW(window, WM_GETICON, ICON_SMALL, 0)), small);
  EXPECT_EQ(as_icon(SendMessageW(window, WM_GETICON, ICON_SMALL2, 0)), small);
  // Setting answers the icon replaced; NULL takes it away.
  EXPECT_EQ(as_icon(SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(small))), big);
  EXPECT_EQ(as_icon(SendMessageW(window, WM_SETICON, ICON_SMALL, 0)), small);
  EXPECT_EQ(as_icon(SendMessageW(window, WM_GETICON, ICON_SMALL, 0)), nullptr);
  // The slots are independent: clearing the small one leaves the big one holding the same icon.
  EXPECT_EQ(as_icon(SendMessageW(window, WM_GETICON, ICON_BIG, 0)), small);
  DestroyWindow(window);
}

TEST_F(ResourcePictures, ABitmapKeepsItsPixelsWhicheverWayItsRowsRun) {
  struct row {
    const char* what;
    WORD id;
    int width, height;
    std::vector<std::uint32_t> expected;
  };
  // Bitmaps 201 and 202 store their rows in opposite order but expect the same pixels. The third
  // list is the index list of 203 looked up in its palette.
  const std::vector<row> rows = {
      {"24 bits, bottom-up", 201, 3, 2, k_colors},
      {"24 bits, top-down", 202, 3, 2, k_colors},
      {"4 bits through the palette", 203, 4, 2,
       {RGB(0, 0, 0), RGB(200, 10, 20), RGB(5, 6, 7), RGB(200, 10, 20), RGB(5, 6, 7), RGB(5, 6, 7), RGB(0, 0, 0),
        RGB(200, 10, 20)}},
  };
  const HDC memory = CreateCompatibleDC(nullptr);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    for (const bool through_image : {false, true}) {
      const HBITMAP bitmap =
          through_image ? static_cast<HBITMAP>(LoadImageW(module_, MAKEINTRESOURCEW(r.id), IMAGE_BITMAP, 0, 0, 0))
                        : LoadBitmapW(module_, MAKEINTRESOURCEW(r.id));
      ASSERT_NE(bitmap, nullptr) << GetLastError();
      BITMAP info{};
      ASSERT_EQ(GetObjectW(bitmap, sizeof(info), &info), static_cast<int>(sizeof(info)));
      EXPECT_EQ(info.bmWidth, r.width);
      EXPECT_EQ(info.bmHeight, r.height);
      EXPECT_EQ(info.bmBitsPixel, 32) << "the display's depth";
      const HGDIOBJ before = SelectObject(memory, bitmap);
      for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
          // The expected colours run row by row: pixel (1, 1) of a picture 3 wide is entry 1 × 3 +
          // 1 = 4, RGB(250, 128, 7).
          EXPECT_EQ(GetPixel(memory, x, y) & 0xFFFFFF, r.expected[static_cast<std::size_t>(y * r.width + x)])
              << x << ", " << y;
        }
      }
      // A bitmap still selected into a context cannot be deleted, so the earlier one goes back
      // first.
      SelectObject(memory, before);
      EXPECT_TRUE(DeleteObject(bitmap));
    }
  }
  DeleteDC(memory);

  SetLastError(0);
  EXPECT_EQ(LoadBitmapW(module_, MAKEINTRESOURCEW(204)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(LoadBitmapW(module_, MAKEINTRESOURCEW(299)), nullptr);
  // The error was not cleared after the cut bitmap, so this also shows that the second failure
  // sets its own code.
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

}  // namespace
