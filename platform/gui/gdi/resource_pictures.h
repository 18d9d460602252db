// Pictures of modules' resources: icons (an RT_GROUP_ICON naming RT_ICON pictures of several sizes, of which
// the one nearest the size asked for is taken) and bitmaps (RT_BITMAP), and the icons a window carries
// (WM_SETICON, WM_GETICON). Icons are only held, never drawn: an icon knows its size, depth and the RT_ICON
// resource it came from. A bitmap becomes a GDI bitmap of the display's depth (platform/gui/gdi/gdi.h).
//
// Thread safety: every function may be called from any thread; the icons are guarded by one lock.
#pragma once

#include "platform/base/types.h"
#include "platform/gui/gdi/gdi.h"
#include "platform/gui/window_classes.h"

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;

constexpr UINT LR_DEFAULTCOLOR = 0x00000000;
constexpr UINT LR_LOADFROMFILE = 0x00000010;
constexpr UINT LR_DEFAULTSIZE = 0x00000040;
constexpr UINT LR_SHARED = 0x00008000;

// IMAGE_ICON: the module's icon group `name`, the picture nearest cx × cy (0: LR_DEFAULTSIZE gives
// SM_CXICON × SM_CYICON, else the group's first picture's size); LR_SHARED hands out one handle per module,
// name and size, which DestroyIcon leaves alone. A NULL instance loads the stock icons as LoadIconW does.
// IMAGE_BITMAP: LoadBitmapW. Cursors and LR_LOADFROMFILE: NULL with ERROR_NOT_SUPPORTED. A missing
// resource gives FindResourceW's error, a malformed one ERROR_INVALID_DATA.
HANDLE WINAPI LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
// An unshared icon goes; a shared or stock one stays (TRUE). FALSE with ERROR_INVALID_ICON_HANDLE for a
// handle that names no icon.
BOOL WINAPI DestroyIcon(HICON icon);
// The module's RT_BITMAP `name` as a new bitmap of the display's depth; the caller deletes it (DeleteObject).
HBITMAP WINAPI LoadBitmapW(HINSTANCE instance, LPCWSTR name);

// A window's icons: WM_SETICON (wParam ICON_SMALL or ICON_BIG, lParam the icon or NULL) answers the one it
// replaces; WM_GETICON answers the icon of the kind (ICON_SMALL2: the small one, else the big one).
constexpr UINT WM_GETICON = 0x007F;
constexpr UINT WM_SETICON = 0x0080;
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;
constexpr WPARAM ICON_SMALL2 = 2;

namespace plx::platform {

// Test tooling: what an icon handle holds; false for a handle that names no module icon.
struct icon_facts {
  int width = 0;
  int height = 0;
  int bit_count = 0;
  WORD resource = 0;  // the RT_ICON resource's id
};
bool describe_icon(HICON icon, icon_facts& facts);

}  // namespace plx::platform
