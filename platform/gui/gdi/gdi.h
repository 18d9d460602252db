// GDI of the simulated machine: device contexts of the screen, of windows and in memory, bitmaps, brushes and
// the block transfers between them. Pixels are real: the screen is a surface of the display's size and colour
// depth (the profile's "display", docs/formats/machine-profile.md) holding a fixed picture unless a test sets
// one, a window's device context draws into a surface of its client area, and a memory device context into
// the bitmap selected in it. Surfaces keep device pixels: 1 bit (monochrome), 16 bits (5-6-5), 24 or 32 bits
// (blue, green, red and at 32 bits a fourth byte).
//
// Colour conversion between depths is Windows': to monochrome, the source's background colour becomes 1 and
// everything else 0; from monochrome, 0 becomes the destination's text colour and 1 its background colour;
// 16-bit pixels keep the top 5, 6 and 5 bits of red, green and blue. A pattern brush from a monochrome bitmap
// paints its 0 bits in the text colour and its 1 bits in the background colour, aligned to (0, 0).
//
// Thread safety: every function may be called from any thread; each object is guarded by one lock, and a
// device context is meant for one thread at a time, as on Windows.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/types.h"
#include "platform/gui/window_classes.h"
#include "platform/gui/desktops/windows_desktop.h"

struct HDC__;
using HDC = HDC__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
// Any GDI handle converts to it, as with the strict Windows types.
using HGDIOBJ = void*;
using COLORREF = DWORD;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;  // bytes of a row of the device-dependent bits, rounded up to 2
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;  // NULL: the bits are the device's
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: top-down rows
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
using LPBITMAPINFO = BITMAPINFO*;

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

// Raster operations of BitBlt and PatBlt (D destination, S source, P pattern).
constexpr DWORD SRCCOPY = 0x00CC0020;      // S
constexpr DWORD SRCAND = 0x008800C6;       // S & D
constexpr DWORD SRCINVERT = 0x00660046;    // S ^ D
constexpr DWORD PATCOPY = 0x00F00021;      // P
constexpr DWORD PATINVERT = 0x005A0049;    // P ^ D
constexpr DWORD DSTINVERT = 0x00550009;    // ~D
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
constexpr DWORD PATAND_DEST = 0x00A00329;  // P & D (no name in the Windows headers)

// GetDeviceCaps indexes.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int LOGPIXELSX = 88;  // the display's DPI (platform/gui/display/display_settings.h), the same both ways
constexpr int LOGPIXELSY = 90;

// GetObjectType answers.
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_MEMDC = 10;

// The screen (NULL) or a window's client area; NULL with ERROR_INVALID_WINDOW_HANDLE for a handle that is no
// window. The window's surface keeps what was drawn into it until the window is destroyed.
HDC WINAPI GetDC(HWND window);
// A context on the whole window, frame included (window coordinates): the window's frame surface, which keeps
// what WM_NCPAINT drew; the client area's pixels are GetDC's. NULL as for GetDC; the screen for NULL.
HDC WINAPI GetWindowDC(HWND window);
// 1 when the context came from GetDC or GetWindowDC for that window, else 0.
int WINAPI ReleaseDC(HWND window, HDC dc);
// A memory context compatible with `dc` (NULL: the screen), holding a 1 × 1 monochrome bitmap until another is
// selected, as on Windows.
HDC WINAPI CreateCompatibleDC(HDC dc);
// Memory contexts only; a bitmap still selected in it is released.
BOOL WINAPI DeleteDC(HDC dc);

// A bitmap of the depth of the context's surface (a memory context: of its selected bitmap), zero-filled.
HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height);
// A device-dependent bitmap of 1, 16, 24 or 32 bits per pixel (one plane); `bits`, when given, are rows of
// bmWidthBytes each, top row first.
HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
HBRUSH WINAPI CreateSolidBrush(COLORREF color);
// Copies the bitmap: it can be deleted while the brush lives.
HBRUSH WINAPI CreatePatternBrush(HBITMAP bitmap);
// Bitmaps into memory contexts (one context at a time; NULL otherwise) and brushes into any context. Returns
// the object that was selected before.
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
// FALSE for an unknown object and for a bitmap still selected in a context.
BOOL WINAPI DeleteObject(HGDIOBJ object);
// A BITMAP for a bitmap (the bytes written; with NULL `buffer` the size needed); 0 otherwise.
int WINAPI GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
DWORD WINAPI GetObjectType(HGDIOBJ object);
int WINAPI GetDeviceCaps(HDC dc, int index);

COLORREF WINAPI SetTextColor(HDC dc, COLORREF color);
COLORREF WINAPI SetBkColor(HDC dc, COLORREF color);
// CLR_INVALID outside the surface or the context's clip.
COLORREF WINAPI GetPixel(HDC dc, int x, int y);
COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF color);

// Clipped to both surfaces. SRCCOPY, SRCAND, SRCINVERT, DSTINVERT, BLACKNESS and WHITENESS; FALSE with
// ERROR_INVALID_PARAMETER for other operations.
BOOL WINAPI BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop);
// With the context's selected brush (a new context has a white solid brush): PATCOPY, PATINVERT, PATAND_DEST,
// DSTINVERT, BLACKNESS and WHITENESS.
BOOL WINAPI PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);

// Rows `start` to `start + lines` of a bitmap (not selected in a context other than `dc`) as a device-
// independent image of 24 or 32 bits per pixel (BI_RGB; rows padded to 4 bytes, bottom-up unless biHeight is
// negative). With NULL `bits` only the header is completed (biSizeImage). Answers the rows copied, 0 on failure.
int WINAPI GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage);
int WINAPI SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                     UINT usage);

// A 32-bit BI_RGB bitmap whose zero-filled bits (`*bits`) the program reads and writes in place: rows of
// 4 × width bytes, bottom-up unless biHeight is negative. `section` must be NULL (no file mapping);
// anything else fails with ERROR_INVALID_PARAMETER.
HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                DWORD offset);
// Copies a source block stretched or shrunk to the destination block by taking the nearest source pixel.
// SRCCOPY only (FALSE with ERROR_INVALID_PARAMETER otherwise); sizes must be positive.
BOOL WINAPI StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                       int src_height, DWORD rop);
// A block of a 24- or 32-bit BI_RGB image to the context, unscaled. Source coordinates start at the image's
// top-left for a top-down image and at its bottom-left for a bottom-up one, as on Windows; only the scan lines
// `start` to `start + lines` (counted from the image's first row in memory) are given and drawn. Answers the
// scan lines given, 0 on failure.
int WINAPI SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int src_x, int src_y, UINT start,
                             UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
// The whole image's source block stretched to the destination block (nearest pixel, SRCCOPY). Answers the
// destination's height, 0 on failure.
int WINAPI StretchDIBits(HDC dc, int x, int y, int width, int height, int src_x, int src_y, int src_width,
                         int src_height, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

namespace plx::platform {

// Test switch: the screen's pixels as colours (width × height of the display, top row first; at 32 bits a
// colour's top byte becomes the pixel's fourth byte). Without it the screen shows a fixed picture in which
// neighbouring pixels differ, with the fourth byte set at 32 bits. Throws std::invalid_argument for another size.
void set_screen_pixels(const std::vector<COLORREF>& pixels);

}  // namespace plx::platform
