// Peer program: text_drawer — draws "M" in a 13-pixel font into a memory bitmap and prints its width and the
// number of pixels the text changed; ends through ExitProcess, whose process-detach routines release the text
// caches. Exit code 0 when text was drawn, 1 otherwise.
#include <cstdio>

#include "platform/windows.h"

int wmain(int, wchar_t**) {
  const HDC dc = CreateCompatibleDC(nullptr);
  const HBITMAP bitmap = CreateBitmap(40, 30, 1, 32, nullptr);
  const HGDIOBJ before = SelectObject(dc, bitmap);
  PatBlt(dc, 0, 0, 40, 30, WHITENESS);
  const HFONT font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
  SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, L"M", 1, &size);
  TextOutW(dc, 2, 2, L"M", 1);
  int changed = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) changed += GetPixel(dc, x, y) != RGB(255, 255, 255);
  }
  std::printf("%ld %d\n", static_cast<long>(size.cx), changed);
  SelectObject(dc, before);
  DeleteObject(font);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return changed > 0 ? 0 : 1;
}
