// The text engine: the machine's fontconfig configuration, the Pango font map and context built on it, layouts
// of requests, and their release at process detach.
#include "platform/gui/detail/text_engine.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>

#include "platform/base/wide.h"
#include "platform/modules/modules.h"

namespace {

using namespace plx::platform::detail;

// Only the DejaVu folder, so that no font of the host machine changes what text measures. The system's cache
// of that folder (made when the fonts were installed) spares a scan in every process.
constexpr const char* k_font_config = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
</fontconfig>
)";

constexpr const char* k_sans = "DejaVu Sans";
constexpr const char* k_mono = "DejaVu Sans Mono";

// Faces of fixed pitch that programs name.
constexpr const wchar_t* k_monospace_faces[] = {L"courier", L"courier new", L"consolas", L"lucida console",
                                                L"fixedsys", L"terminal", L"monospace", L"system fixed"};

// State shared by all text calls, guarded by `lock`. The map and context stay null until
// context_of builds them. measure_font, measure_text and render_text take the lock, which is not
// recursive, so the helpers they call rely on it being held and must not call those three.
struct engine {
  std::mutex lock;
  PangoFontMap* map = nullptr;
  PangoContext* context = nullptr;
  std::map<std::tuple<std::string, long, long, bool>, font_metrics> metrics;  // face, em, weight, italic
  std::map<std::string, double> cell_per_em;                                   // by face
};

// Allocated once and not deleted, so the lock and caches are still usable at process detach,
// whatever the order in which static objects are destroyed.
engine& the_engine() {
  static auto* e = new engine;
  return *e;
}

// Builds the font map on first use; the engine's lock is held.
PangoContext* context_of(engine& e) {
  if (e.context) return e.context;
  FcConfig* config = FcConfigCreate();
  if (!config || !FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(k_font_config), FcTrue) ||
      !FcConfigBuildFonts(config) || !FcConfigSetCurrent(config)) {
    if (config) FcConfigDestroy(config);
    throw std::runtime_error("the machine's font configuration cannot be loaded");
  }
  FcConfigDestroy(config);  // the current configuration holds its own reference
  // Made after FcConfigSetCurrent, since a new font map takes its fonts from the current
  // configuration.
  e.map = pango_cairo_font_map_new();
  e.context = pango_font_map_create_context(e.map);
  // Whole-pixel advances and no hinting of outlines: the same measures on every machine.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(e.context, options);
  cairo_font_options_destroy(options);
  return e.context;
}

void release_engine() {
  engine& e = the_engine();
  std::lock_guard<std::mutex> g(e.lock);
  // Users go before what they use: the context and map hold fonts, which hold cairo and fontconfig
  // data, so those libraries are reset last. Null pointers and empty caches let a later call build
  // everything anew.
  if (e.context) g_object_unref(e.context);
  if (e.map) g_object_unref(e.map);
  e.context = nullptr;
  e.map = nullptr;
  e.metrics.clear();
  e.cell_per_em.clear();
  pango_cairo_font_map_set_default(nullptr);
  cairo_debug_reset_static_data();
  FcFini();
}

const plx::platform::process_detach_registration k_release{&release_engine};

struct layout_deleter {
  void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using layout_ptr = std::unique_ptr<PangoLayout, layout_deleter>;

struct description_deleter {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using description_ptr = std::unique_ptr<PangoFontDescription, description_deleter>;

// `em` is in pixels: an absolute size is in device units, not points, so 16 becomes 16 * 1024 =
// 16384 whatever the resolution. FW_DONTCARE (0) becomes 400, and other weights are held to 100 to
// 1000, so 50 becomes 100.
description_ptr describe(const LOGFONTW& font, double em) {
  description_ptr d(pango_font_description_new());
  pango_font_description_set_family(d.get(), drawn_face(font));
  pango_font_description_set_absolute_size(d.get(), em * PANGO_SCALE);
  const LONG weight = font.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp<LONG>(font.lfWeight, 100, 1000);
  pango_font_description_set_weight(d.get(), static_cast<PangoWeight>(weight));
  pango_font_description_set_style(d.get(), font.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

// The cell height (ascent and descent) of a face per pixel of em size, from a large size so that rounding
// does not matter.
double cell_per_em(engine& e, const LOGFONTW& font) {
  const std::string face = drawn_face(font);
  if (auto it = e.cell_per_em.find(face); it != e.cell_per_em.end()) return it->second;
  constexpr double k_reference_em = 2048;
  LOGFONTW plain = font;
  // The cache is keyed by face alone, so weight and slant are fixed here; otherwise the ratio
  // would depend on which font of the face was asked for first.
  plain.lfWeight = FW_NORMAL;
  plain.lfItalic = 0;
  description_ptr d = describe(plain, k_reference_em);
  PangoFontMetrics* m = pango_context_get_metrics(context_of(e), d.get(), nullptr);
  const double cell = static_cast<double>(pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) /
                      PANGO_SCALE / k_reference_em;
  pango_font_metrics_unref(m);
  return e.cell_per_em[face] = cell;
}

// The em size in pixels a font's height asks for, bounded so that a program's height cannot make the
// rasteriser build glyphs of any size.
double em_of(engine& e, const LOGFONTW& font) {
  constexpr double k_default_character_height = 12;
  constexpr double k_largest_em = 2048;
  double em = k_default_character_height;
  // A negative height is the em size itself; a positive one is a cell height and is divided by the
  // face's ratio: at a ratio of 1.25, 20 asks for an em of 16. Zero keeps the default of 12. The
  // cast comes before the minus because the lowest LONG has no positive counterpart.
  if (font.lfHeight < 0) em = -static_cast<double>(font.lfHeight);
  if (font.lfHeight > 0) em = font.lfHeight / cell_per_em(e, font);
  return std::clamp(em, 1.0, k_largest_em);
}

// Measuring and rendering both build their layout here, so the same request breaks and aligns its
// lines the same way in both. The engine's lock must be held.
layout_ptr make_layout(engine& e, const text_request& r) {
  layout_ptr layout(pango_layout_new(context_of(e)));
  description_ptr d = describe(r.font, em_of(e, r.font));
  pango_layout_set_font_description(layout.get(), d.get());
  // Pango takes a NUL for the end of the text: it is shown as a space instead.
  std::wstring shown = r.text;
  // One character replaces one, and both take a single UTF-8 byte, so the byte offsets worked out
  // below from r.text also fit the shown text.
  std::replace(shown.begin(), shown.end(), L'\0', L' ');
  const std::string utf8 = plx::platform::to_utf8(shown);
  pango_layout_set_text(layout.get(), utf8.data(), static_cast<int>(utf8.size()));
  PangoAttrList* attributes = pango_attr_list_new();
  if (r.font.lfUnderline) pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (r.font.lfStrikeOut) pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
  for (std::size_t index : r.underlined) {
    if (index >= r.text.size()) continue;
    PangoAttribute* a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    // Pango counts in UTF-8 bytes, the request in wchar_t units: in "éb", index 1 gives start 2,
    // as é takes two bytes, and end 3.
    a->start_index = static_cast<guint>(plx::platform::to_utf8(std::wstring_view(r.text).substr(0, index)).size());
    a->end_index = a->start_index + static_cast<guint>(plx::platform::to_utf8(r.text.substr(index, 1)).size());
    pango_attr_list_insert(attributes, a);
  }
  pango_layout_set_attributes(layout.get(), attributes);
  pango_attr_list_unref(attributes);
  // A negative width means no wrapping. Zero, which DrawTextW passes for a rectangle without
  // width, is raised to one pixel. Lines break between words, and inside a word only where it does
  // not fit on a line.
  if (r.wrap_width >= 0) {
    pango_layout_set_width(layout.get(), std::max(1, r.wrap_width) * PANGO_SCALE);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  }
  pango_layout_set_alignment(layout.get(), r.alignment == text_alignment::center  ? PANGO_ALIGN_CENTER
                                           : r.alignment == text_alignment::right ? PANGO_ALIGN_RIGHT
                                                                                  : PANGO_ALIGN_LEFT);
  return layout;
}

}  // namespace

namespace plx::platform::detail {

// Pitch and family decide before the name, so a fixed-pitch font is monospaced whatever its face.
// Names are compared in lower case: "Consolas" is in the list, a name containing "mono" also
// counts, and others, such as "Segoe UI", get the sans face.
const char* drawn_face(const LOGFONTW& font) {
  if ((font.lfPitchAndFamily & 0x03) == FIXED_PITCH || (font.lfPitchAndFamily & 0xF0) == FF_MODERN) return k_mono;
  std::wstring face(font.lfFaceName, std::find(font.lfFaceName, font.lfFaceName + LF_FACESIZE, L'\0'));
  std::transform(face.begin(), face.end(), face.begin(), [](wchar_t c) { return std::towlower(c); });
  for (const wchar_t* mono : k_monospace_faces) {
    if (face == mono) return k_mono;
  }
  return face.find(L"mono") != std::wstring::npos ? k_mono : k_sans;
}

font_metrics measure_font(const LOGFONTW& font) {
  engine& e = the_engine();
  std::lock_guard<std::mutex> g(e.lock);
  const double em = em_of(e, font);
  const auto key = std::make_tuple(std::string(drawn_face(font)), std::lround(em * PANGO_SCALE), font.lfWeight,
                                   font.lfItalic != 0);
  if (auto it = e.metrics.find(key); it != e.metrics.end()) return it->second;
  text_request probe;
  probe.font = font;
  // Underline and strikeout are not in the key, so they must not influence the cached values.
  probe.font.lfUnderline = probe.font.lfStrikeOut = 0;
  probe.text = L"W";
  layout_ptr layout = make_layout(e, probe);
  PangoRectangle logical{};
  pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  font_metrics m;
  m.height = logical.height;
  // The baseline is cut to whole pixels and the descent takes the rest, so the two add up to the
  // height: a height of 15 with a baseline at 11.6 gives 11 and 4.
  m.ascent = pango_layout_get_baseline(layout.get()) / PANGO_SCALE;
  m.descent = m.height - m.ascent;
  m.em = static_cast<int>(std::lround(em));
  m.max_width = logical.width;
  description_ptr d = describe(font, em);
  PangoFontMetrics* pm = pango_context_get_metrics(context_of(e), d.get(), nullptr);
  m.average_width = static_cast<int>(std::lround(pango_font_metrics_get_approximate_char_width(pm) /
                                                 static_cast<double>(PANGO_SCALE)));
  pango_font_metrics_unref(pm);
  m.monospace = drawn_face(font) == std::string_view(k_mono);
  return e.metrics[key] = m;
}

// TextOutW and DrawTextW call this with GDI's lock held, so the engine must not take that lock in
// turn. The box's left is nonzero when lines are aligned in a wrap width: a line of 40 centred in
// 100 starts at 30, and draw_layout adds that to its origin.
text_box measure_text(const text_request& request) {
  engine& e = the_engine();
  std::lock_guard<std::mutex> g(e.lock);
  layout_ptr layout = make_layout(e, request);
  PangoRectangle logical{};
  pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  return text_box{logical.x, logical.width, logical.height, pango_layout_get_baseline(layout.get()) / PANGO_SCALE};
}

// `area` is relative to the layout's origin and may start at negative coordinates, to take in ink
// outside the logical box. With left at -15, the translation puts the origin at column 15 of the
// mask.
text_mask render_text(const text_request& request, const RECT& area) {
  text_mask out;
  out.width = std::max<LONG>(0, area.right - area.left);
  out.height = std::max<LONG>(0, area.bottom - area.top);
  if (out.width == 0 || out.height == 0) return out;
  engine& e = the_engine();
  std::lock_guard<std::mutex> g(e.lock);
  layout_ptr layout = make_layout(e, request);
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, out.width, out.height);
  cairo_t* cr = cairo_create(mask);
  cairo_translate(cr, -area.left, -area.top);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  pango_cairo_show_layout(cr, layout.get());
  cairo_destroy(cr);
  cairo_surface_flush(mask);
  // Cairo pads rows, so a width of 5 has a stride of 8, and row y starts at y * stride. The bytes
  // belong to the surface and are copied before it is destroyed.
  out.stride = cairo_image_surface_get_stride(mask);
  const unsigned char* data = cairo_image_surface_get_data(mask);
  out.coverage.assign(data, data + static_cast<std::size_t>(out.stride) * out.height);
  cairo_surface_destroy(mask);
  return out;
}

}  // namespace plx::platform::detail
