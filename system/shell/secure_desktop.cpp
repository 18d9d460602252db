// The secure desktop: the screenshot, the overlay window's procedure and the wait that keeps the caller's
// messages flowing.
#include "system/shell/secure_desktop.h"

#include <array>
#include <map>
#include <utility>
#include <vector>

namespace plx::systools {

namespace {

// The raster operation "pattern AND destination": the 1 bits of the pattern keep the screen, the rest go black.
constexpr DWORD k_pattern_and_destination = 0x00A00329;

// Rows of the 8 × 8 monochrome pattern that darkens screens of other depths, one 16-bit row each.
constexpr std::array<WORD, 8> k_dark_pattern{0xAA, 0x00, 0x55, 0x00, 0xAA, 0x00, 0x55, 0x00};

std::map<HWND, SecureDesktop*>& overlay_windows() {
  static auto* windows = new std::map<HWND, SecureDesktop*>;
  return *windows;
}

// Greys a 24- or 32-bit image in place: each pixel's colour becomes 30 % of its channels' mean, and at 32 bits
// the fourth byte is cleared.
void darken(std::vector<BYTE>& image, std::size_t stride, int width, int height, int bits) {
  const int bytes = bits / 8;
  for (int y = 0; y < height; ++y) {
    BYTE* row = image.data() + stride * y;
    for (int x = 0; x < width; ++x) {
      BYTE* pixel = row + static_cast<std::size_t>(x) * bytes;
      const int mean = (pixel[0] + pixel[1] + pixel[2]) / 3;
      const auto grey = static_cast<BYTE>(mean * 0.3);
      pixel[0] = pixel[1] = pixel[2] = grey;
      if (bytes == 4) pixel[3] = 0;
    }
  }
}

// Greys the bitmap through its device-independent bits; it must not be selected in a context meanwhile.
bool grey_bitmap(HDC dc, HBITMAP bitmap, int width, int height, int bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bits);
  info.bmiHeader.biCompression = BI_RGB;
  const std::size_t stride = (static_cast<std::size_t>(width) * (bits / 8) + 3) / 4 * 4;
  std::vector<BYTE> image(stride * height);
  const auto lines = static_cast<UINT>(height);
  if (GetDIBits(dc, bitmap, 0, lines, image.data(), &info, DIB_RGB_COLORS) != height) return false;
  darken(image, stride, width, height, bits);
  return SetDIBits(dc, bitmap, 0, lines, image.data(), &info, DIB_RGB_COLORS) == height;
}

bool pattern_darken(HDC dc, int width, int height) {
  HBITMAP pattern = CreateBitmap(8, 8, 1, 1, k_dark_pattern.data());
  if (!pattern) return false;
  HBRUSH brush = CreatePatternBrush(pattern);
  bool done = false;
  if (brush) {
    HGDIOBJ previous = SelectObject(dc, brush);
    done = PatBlt(dc, 0, 0, width, height, k_pattern_and_destination) != FALSE;
    SelectObject(dc, previous);
    DeleteObject(brush);
  }
  DeleteObject(pattern);
  return done;
}

class stored_work : public SecureDesktop {
 public:
  stored_work(std::function<void()> work, const std::wstring& name) : SecureDesktop(name), work_(std::move(work)) {}
  void on_desktop() override { work_(); }

 private:
  std::function<void()> work_;
};

}  // namespace

SecureDesktop::SecureDesktop(std::wstring desktop_name) : desktop_name_(std::move(desktop_name)) {
  width_ = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  height_ = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (width_ == 0 || height_ == 0) {
    width_ = GetSystemMetrics(SM_CXFULLSCREEN);
    height_ = GetSystemMetrics(SM_CYFULLSCREEN);
  }
}

SecureDesktop::~SecureDesktop() {
  // Deleting the context first releases the bitmap selected in it.
  if (memory_dc_) DeleteDC(memory_dc_);
  if (screenshot_) DeleteObject(screenshot_);
}

bool SecureDesktop::capture_screen() {
  HDC screen = GetDC(nullptr);
  if (!screen) return false;
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = memory ? CreateCompatibleBitmap(screen, width_, height_) : nullptr;
  HGDIOBJ previous = bitmap ? SelectObject(memory, bitmap) : nullptr;
  bool captured = previous && BitBlt(memory, 0, 0, width_, height_, screen, 0, 0, SRCCOPY);
  BITMAP info{};
  if (captured && GetObjectW(bitmap, sizeof(info), &info) == static_cast<int>(sizeof(info))) {
    if (info.bmBitsPixel == 24 || info.bmBitsPixel == 32) {
      SelectObject(memory, previous);
      captured = grey_bitmap(memory, bitmap, width_, height_, info.bmBitsPixel);
      SelectObject(memory, bitmap);
    } else {
      captured = pattern_darken(memory, width_, height_);
    }
  } else {
    captured = false;
  }
  ReleaseDC(nullptr, screen);
  if (!captured) {
    if (memory) DeleteDC(memory);
    if (bitmap) DeleteObject(bitmap);
    return false;
  }
  if (memory_dc_) DeleteDC(memory_dc_);
  if (screenshot_) DeleteObject(screenshot_);
  memory_dc_ = memory;
  screenshot_ = bitmap;
  return true;
}

bool SecureDesktop::run() {
  if (!capture_screen()) return false;
  HANDLE thread = CreateThread(nullptr, 0, &SecureDesktop::desktop_thread, this, 0, nullptr);
  if (!thread) return false;
  // A WM_QUIT met here belongs to the caller's own loop: it is posted again once the desktop thread ended.
  bool quit = false;
  WPARAM quit_code = 0;
  for (;;) {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit = true;
        quit_code = message.wParam;
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    const DWORD woken = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
    if (woken == WAIT_OBJECT_0) break;
    if (woken != WAIT_OBJECT_0 + 1) {
      // The thread uses this object: never return before it ended.
      WaitForSingleObject(thread, INFINITE);
      break;
    }
  }
  DWORD code = 0;
  const bool ended_well = GetExitCodeThread(thread, &code) && code == 0;
  CloseHandle(thread);
  if (quit) PostQuitMessage(static_cast<int>(quit_code));
  return ended_well;
}

DWORD WINAPI SecureDesktop::desktop_thread(LPVOID self) { return static_cast<SecureDesktop*>(self)->run_on_desktop(); }

LRESULT CALLBACK SecureDesktop::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  std::map<HWND, SecureDesktop*>& windows = overlay_windows();
  if (message == WM_CREATE) {
    windows[window] = static_cast<SecureDesktop*>(reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
  }
  const auto it = windows.find(window);
  if (it == windows.end()) return DefWindowProcW(window, message, wparam, lparam);
  const LRESULT result = it->second->paint(window, message, wparam, lparam);
  if (message == WM_DESTROY) windows.erase(window);
  return result;
}

LRESULT SecureDesktop::paint(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(window, &ps);
      if (dc) {
        BitBlt(dc, 0, 0, width_, height_, memory_dc_, 0, 0, SRCCOPY);
        EndPaint(window, &ps);
      }
      return 0;
    }
    case WM_MOUSEACTIVATE: return MA_NOACTIVATEANDEAT;
    default: return DefWindowProcW(window, message, wparam, lparam);
  }
}

bool show(std::function<void()> work, const std::wstring& desktop_name) {
  stored_work desktop(std::move(work), desktop_name);
  return desktop.run();
}

}  // namespace plx::systools
