// A page switch of the machine's HTML engine: a generated page of 200 elements loaded into a frame of a view
// (parse, our tree, the cascade, behaviour binding and the notifications), then laid out at 520 pixels and
// painted (the mirror, litehtml's parse, cascade and layout of it, the paint), against litehtml's own
// createFromUTF8, render and draw of the same bytes with the same container; both sides paint into the same
// cairo surface. Both sides parse, cascade, lay out and paint the same page; ours adds its tree, the
// binding and the notifications.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <litehtml.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "bench/support/bench_machine.h"
#include "bench/support/interleaved.h"
#include "platform/gui/window_objects.h"
#include "platform/htmlayout.h"
#include "platform/htmlayout/render/page_container.h"
#include "platform/htmlayout/render/page_layout.h"
#include "platform/htmlayout/tree/element.h"
#include "platform/htmlayout/tree/view.h"
#include "platform/modules/detail/module_table.h"

namespace {

const bool k_interleaved = plx::bench::interleave_repetitions(9);

constexpr int k_width = 520;
constexpr int k_height = 600;

// The tags' display for litehtml's own side, as our user-agent sheet gives them.
constexpr const char* k_reference_master_sheet =
    "html, body, div, p, h2, ul, form, frame { display: block } li { display: list-item } "
    "table { display: table; border-collapse: separate; border-spacing: 2px } tr { display: table-row } "
    "td, th { display: table-cell; padding: 1px } head, style, script { display: none } "
    "body { margin: 0 } h2 { font-size: 16px; font-weight: bold; margin: 8px 0 } p { margin: 4px 0 } "
    "ul { margin: 4px 0; padding-left: 24px } b { font-weight: bold } i { font-style: italic }";

// 200 elements: a caption, a table of 25 rows, ten sections with a list each and the dialog's buttons.
std::string generated_page() {
  std::string page =
      "<html><head><style>body { font-family: DejaVu Sans; font-size: 12px; color: #202020 } "
      ".caption { height: 24px; background: #1e4d8c; color: white; padding: 4px 8px } "
      "td { border: 1px solid #c0c0c0 } .section { margin: 6px 8px; border-left: 3px solid #4080c0; "
      "padding-left: 6px } .note { color: #606060 } #dlg_bottom { border-top: 1px solid gray; padding: 6px } "
      "button { padding: 3px 12px; border: 1px solid gray; background: #e0e0e0 }</style></head><body>"
      "<div class=\"caption\">Setup</div><table>";
  for (int row = 0; row < 25; ++row)
    page += "<tr><td>Component " + std::to_string(row) + "</td><td><b>" + std::to_string(row * 7 % 100) +
            " MB</b></td></tr>";
  page += "</table>";
  for (int section = 0; section < 10; ++section)
    page += "<div class=\"section\"><h2>Section " + std::to_string(section) +
            "</h2><p>What this part installs and why it matters to <i>you</i>. <span class=\"note\">(" +
            std::to_string(section * 13) + " MB)</span></p><ul><li>first</li>"
            "<li>second</li><li>third</li></ul></div>";
  page += "<div id=\"dlg_bottom\"><button id=\"back\">Back</button><button id=\"next\">Next</button>"
          "<button id=\"cancel\">Cancel</button></div></body></html>";
  return page;
}

struct fixture {
  std::string page = generated_page();
  HWND window = nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, k_width, k_height);
  HELEMENT frame = nullptr;
  plx::htmlayout::view* view = nullptr;

  fixture() {
    plx::bench::attach_machine();
    // At exit the process-detach routines release the text engine's caches, as ExitProcess would.
    std::atexit([] { plx::platform::detail::detach_modules_at_exit(); });
    HTMLayoutSetDataLoader(&fixture::loader, this);
    window = CreateWindowExW(0, HTMLayoutClassNameW(), L"", WS_POPUP, 0, 0, k_width, k_height, nullptr, nullptr,
                             nullptr, nullptr);
    const std::string main = "<html><body style=\"margin: 0\"><frame id=\"page\" style=\"width: 520px; height: " +
                             std::to_string(k_height) + "px\"></frame></body></html>";
    HTMLayoutLoadHtml(window, reinterpret_cast<const BYTE*>(main.data()), static_cast<UINT>(main.size()),
                      L"res:main");
    HELEMENT root = nullptr;
    HTMLayoutGetRootElement(window, &root);
    HTMLayoutSelectElementsW(
        root, L"#page",
        [](HELEMENT e, LPVOID param) -> BOOL {
          *static_cast<HELEMENT*>(param) = e;
          return TRUE;
        },
        &frame);
    view = plx::htmlayout::view::find(window);
    if (view) plx::htmlayout::render::set_layout_size(*view, k_width, k_height);
  }
  ~fixture() { cairo_surface_destroy(surface); }
  // The frame is 520 pixels wide and a switch gives it the page, laid out (taller than the view) and painted.
  bool ready() const {
    RECT client{};
    GetClientRect(window, &client);
    if (!view || !frame || client.right - client.left != k_width) return false;
    if (HTMLayoutRequestElementData(frame, L"res:page", HLRT_DATA_HTML, nullptr) != HL_OK) return false;
    HELEMENT page_root = nullptr;
    HTMLayoutGetNthChild(frame, 0, &page_root);
    plx::htmlayout::element* root = plx::htmlayout::element::from_handle(page_root);
    plx::htmlayout::element* frame_element = plx::htmlayout::element::from_handle(frame);
    plx::htmlayout::render::paint_into(*view, surface);
    if (!root || !frame_element) return false;
    const std::optional<RECT> frame_box = plx::htmlayout::render::element_box(*view, *frame_element, HL_BORDER_BOX);
    const std::optional<RECT> page_box = plx::htmlayout::render::element_box(*view, *root, HL_BORDER_BOX);
    return frame_box && frame_box->right - frame_box->left == k_width && page_box && page_box->bottom > k_height;
  }

  static BOOL CALLBACK loader(HWND window, LPCWSTR uri, UINT, LPVOID param) {
    const auto* self = static_cast<fixture*>(param);
    if (std::wstring(uri) != L"res:page") return FALSE;
    return HTMLayoutDataReady(window, uri, reinterpret_cast<const BYTE*>(self->page.data()),
                              static_cast<DWORD>(self->page.size()));
  }
};

fixture& shared() {
  static fixture f;
  return f;
}

void BM_page_switch_ours(benchmark::State& state) {
  fixture& f = shared();
  if (!f.ready()) {
    state.SkipWithError("no view of 520 pixels showing the page");
    return;
  }
  for (auto _ : state) {
    if (HTMLayoutRequestElementData(f.frame, L"res:page", HLRT_DATA_HTML, nullptr) != HL_OK) {
      state.SkipWithError("the page did not load");
      return;
    }
    plx::htmlayout::render::paint_into(*f.view, f.surface);
  }
}

void BM_page_switch_reference(benchmark::State& state) {
  fixture& f = shared();
  plx::htmlayout::render::page_container container;
  container.set_client(k_width, k_height, 96);
  litehtml::context context;
  context.load_master_stylesheet(k_reference_master_sheet);
  for (auto _ : state) {
    litehtml::document::ptr document = litehtml::document::createFromUTF8(f.page.c_str(), &container, &context);
    document->render(k_width);
    cairo_t* cr = cairo_create(f.surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const litehtml::position clip{0, 0, k_width, k_height};
    document->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &clip);
    cairo_destroy(cr);
    cairo_surface_flush(f.surface);
  }
}

BENCHMARK(BM_page_switch_ours)->Name("page_switch/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_page_switch_reference)->Name("page_switch/reference")->Unit(benchmark::kMillisecond);

}  // namespace
