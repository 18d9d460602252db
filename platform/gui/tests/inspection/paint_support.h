// Painting for the picture tests and their peer: a rectangle filled with a colour through a solid brush.
//
// Thread safety: the context's thread.
#pragma once

#include "platform/windows.h"

namespace plx::testing {

inline void fill(HDC dc, int left, int top, int right, int bottom, COLORREF color) {
  const HBRUSH brush = CreateSolidBrush(color);
  const HGDIOBJ before = SelectObject(dc, brush);
  PatBlt(dc, left, top, right - left, bottom - top, PATCOPY);
  SelectObject(dc, before);
  DeleteObject(brush);
}

}  // namespace plx::testing
