// Fuzz target: page bytes to a painted picture, the whole road of a view: the tokenizer and tree, every
// include, frame and linked sheet answered with the same bytes (a few of them), the cascade and behaviour
// names, the mirror, the layout at a window's width, the boxes and intrinsic widths of the first elements,
// the element at points across the page, and the paint into the window. Nothing may fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/gui/gdi/gdi.h"
#include "platform/gui/window_objects.h"
#include "platform/htmlayout.h"
#include "platform/htmlayout/render/page_layout.h"
#include "platform/htmlayout/tree/view.h"
#include "platform/modules/detail/module_table.h"

using namespace plx::htmlayout;

namespace {

constexpr int k_width = 520;
constexpr int k_height = 400;

struct answers {
  std::string_view bytes;
  int left = 0;
};

BOOL CALLBACK same_bytes(HWND window, LPCWSTR uri, UINT, LPVOID param) {
  auto* a = static_cast<answers*>(param);
  if (a->left <= 0) return FALSE;
  --a->left;
  return HTMLayoutDataReady(window, uri, reinterpret_cast<const BYTE*>(a->bytes.data()),
                            static_cast<DWORD>(a->bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The view's window, its DC and the fonts' configuration come from a machine of the fuzzer's own.
  const auto root = std::filesystem::temp_directory_path() / "html_page_picture_fuzz_machine";
  setenv("DORAD_MACHINE_ROOT", root.c_str(), 0);
  // At exit the process-detach routines release the text engine's caches, as ExitProcess would.
  std::atexit([] { plx::platform::detail::detach_modules_at_exit(); });
  // Each new font of an input adds to the text engine's caches, which fontconfig holds where the per-input
  // leak check does not look (they go at exit, above): unless the run says otherwise, libFuzzer (which reads
  // its flags after this call) leaves that check out. The replay of the test configuration checks at exit.
  static std::vector<char*> args(*argv, *argv + *argc);
  static char no_leak_check[] = "-detect_leaks=0";
  const bool given = std::any_of(args.begin(), args.end(),
                                 [](const char* a) { return std::strncmp(a, "-detect_leaks=", 14) == 0; });
  if (!given) {
    args.insert(args.begin() + (args.empty() ? 0 : 1), no_leak_check);
    *argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    *argv = args.data();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  HWND window = CreateWindowExW(0, HTMLayoutClassNameW(), L"", 0, 0, 0, k_width, k_height, nullptr, nullptr,
                                nullptr, nullptr);
  if (!window) std::abort();
  answers a{bytes, 4};
  HTMLayoutSetDataLoader(&same_bytes, &a);
  HTMLayoutLoadHtml(window, data, static_cast<UINT>(size), L"res:fuzz");
  view* v = view::find(window);
  if (v && v->root()) {
    render::ensure_layout(*v);
    int measured = 0;
    for (element* e : held_in_document_order(*v->root())) {
      if (measured++ < 16) {
        for (UINT box : {HL_CONTENT_BOX, HL_PADDING_BOX, HL_BORDER_BOX, HL_MARGIN_BOX})
          (void)render::element_box(*v, *e, box);
        (void)render::element_intrinsic_widths(*v, *e);
      }
      e->release();
    }
    for (int y = 0; y < k_height; y += 37)
      for (int x = 0; x < k_width; x += 53) (void)render::element_at(*v, POINT{x, y});
    HDC dc = GetDC(window);
    render::paint(*v, dc, RECT{0, 0, k_width, k_height});
    ReleaseDC(window, dc);
  }
  HTMLayoutSetDataLoader(nullptr, nullptr);
  DestroyWindow(window);
  return 0;
}
