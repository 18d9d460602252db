// GDI's pens and shapes: pens, the stock pens, brushes and fonts, lines from the current position, rectangles
// and rectangle fills. Drawing goes into the context's surface (platform/gui/gdi/gdi.h) and honours its clip:
// BeginPaint's context draws only inside the update rectangle, and a window with WS_CLIPCHILDREN does not draw
// over its visible children.
//
// A pen draws lines `width` pixels wide (0 and 1: one pixel) centred on the path; LineTo leaves its end point
// undrawn, as on Windows. Rectangle outlines with the pen inside the rectangle and fills the rest with the
// brush; FillRect fills left and top edges included, right and bottom excluded.
//
// Thread safety: as gdi.h: any thread, a context used by one thread at a time.
#pragma once

#include "platform/gui/gdi/gdi.h"

struct HPEN__;
using HPEN = HPEN__*;

constexpr int PS_SOLID = 0;
constexpr int PS_NULL = 5;

// GetStockObject indexes.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;

constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_FONT = 6;

// PS_SOLID or PS_NULL; other styles fail with ERROR_INVALID_PARAMETER.
HPEN WINAPI CreatePen(int style, int width, COLORREF color);
// Brushes, pens and fonts of the machine, shared and never deleted (DeleteObject answers TRUE and keeps them);
// NULL for another index.
HGDIOBJ WINAPI GetStockObject(int index);

// Sets the current position; `previous` (may be NULL) receives the one before.
BOOL WINAPI MoveToEx(HDC dc, int x, int y, LPPOINT previous);
// A line with the selected pen from the current position to (x, y), the end point not drawn; the current
// position moves there.
BOOL WINAPI LineTo(HDC dc, int x, int y);
// Outline with the selected pen, interior with the selected brush. With the null pen the filled area is one
// pixel smaller on the right and at the bottom, as on Windows.
BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom);
// Answers nonzero on success; `brush` must be a brush (system colour indexes are not brushes here).
int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// A one-pixel border inside `rect` in the brush.
int WINAPI FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
