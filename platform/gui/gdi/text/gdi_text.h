// GDI's fonts and text, drawn with Pango and cairo into the context's surface (platform/gui/gdi/gdi.h).
//
// Every face is drawn as DejaVu Sans, and monospace faces (fixed pitch, FF_MODERN, or a face such as
// "Courier New" or "Consolas") as DejaVu Sans Mono, from a fontconfig configuration of the machine that names
// only the DejaVu folder, so text measures the same on every machine. A font's height is Windows': negative,
// the character height (the em size) in pixels; positive, the cell height (ascent and descent); 0, a
// character height of 12; em sizes are kept between 1 and 2048 pixels. Weight (0: FW_NORMAL), italic, underline and strike-out are honoured; width,
// escapement and orientation are not (text is always horizontal at the face's own width).
//
// Text is measured in whole pixels: a line is tmHeight high, and a string as wide as its layout. The
// background mode OPAQUE fills the text's box with the background colour first.
//
// Thread safety: as gdi.h: any thread, a context used by one thread at a time.
#pragma once

#include "platform/gui/gdi/gdi.h"

struct HFONT__;
using HFONT = HFONT__*;

struct SIZE {
  LONG cx;
  LONG cy;
};
using LPSIZE = SIZE*;

constexpr int LF_FACESIZE = 32;

struct LOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};
using LPLOGFONTW = LOGFONTW*;

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
using LPTEXTMETRICW = TEXTMETRICW*;

constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
// tmPitchAndFamily bits; TMPF_FIXED_PITCH set means a variable pitch, as on Windows.
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// SetTextAlign flags: the reference point TextOutW's (x, y) names.
constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT GDI_ERROR = 0xFFFFFFFF;

// DrawTextW formats.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;

// A font as described; NULL with ERROR_INVALID_PARAMETER for a NULL description. Deleted with DeleteObject.
HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font);
HFONT WINAPI CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strike_out, DWORD char_set, DWORD out_precision,
                         DWORD clip_precision, DWORD quality, DWORD pitch_and_family, LPCWSTR face);
// A font's LOGFONTW through GetObjectW(font, sizeof(LOGFONTW), &logfont) answers as for bitmaps.

// The metrics of the context's selected font (a new context has SYSTEM_FONT).
BOOL WINAPI GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics);
// The width and height (tmHeight) of `count` characters of `text` in the selected font.
BOOL WINAPI GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size);
// `count` characters at (x, y) as the text alignment places them, in the text colour (and with OPAQUE over the
// background colour). With TA_UPDATECP the current position is the reference point and moves past the text.
BOOL WINAPI TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
// Text in a rectangle (`count` -1: up to the terminating zero). Lines break at line feeds (unless
// DT_SINGLELINE) and, with DT_WORDBREAK, between words that do not fit the width. '&' underlines the next
// character and "&&" shows one '&', unless DT_NOPREFIX. DT_VCENTER and DT_BOTTOM apply to DT_SINGLELINE text.
// Drawing is clipped to the rectangle unless DT_NOCLIP. With DT_CALCRECT nothing is drawn and the rectangle's
// right and bottom are set to bound the text. Answers the text's height (with DT_VCENTER or DT_BOTTOM the
// offset from the rectangle's top to the text's bottom), 0 on failure.
int WINAPI DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);
// Answer the previous value; SetTextAlign GDI_ERROR and SetBkMode 0 for a handle that is no context.
UINT WINAPI SetTextAlign(HDC dc, UINT align);
int WINAPI SetBkMode(HDC dc, int mode);
