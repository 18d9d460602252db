// Exported functions: the layout queries, answered from the render back end (render/page_layout.h).
#include <algorithm>

#include "platform/htmlayout/module/api_checks.h"
#include "platform/htmlayout/render/page_layout.h"

using namespace plx::htmlayout;

namespace {

// The element behind `handle` and its window's view; HL_NOT_IN_DOCUMENT outside a window's document.
HLRESULT laid_out(HELEMENT handle, element*& e, view*& v) {
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  if (!e->owner) return HL_NOT_IN_DOCUMENT;
  v = e->owner;
  return HL_OK;
}

}  // namespace

extern "C" {

UINT WINAPI HTMLayoutGetMinWidth(HWND window) {
  view* v = nullptr;
  if (check_window(window, v) != HL_OK) return 0;
  return static_cast<UINT>(std::max(0, render::document_min_width(*v)));
}

UINT WINAPI HTMLayoutGetMinHeight(HWND window, UINT width) {
  view* v = nullptr;
  if (check_window(window, v) != HL_OK) return 0;
  const int at = static_cast<int>(std::min<UINT>(width, render::k_max_layout_width));
  return static_cast<UINT>(std::max(0, render::document_height_at(*v, at)));
}

HLRESULT WINAPI HTMLayoutGetElementIntrinsicWidths(HELEMENT handle, INT* min_width, INT* max_width) {
  if (!min_width || !max_width) return HL_BAD_PARAMETER;
  *min_width = *max_width = 0;
  element* e = nullptr;
  view* v = nullptr;
  if (const HLRESULT r = laid_out(handle, e, v); r != HL_OK) return r;
  const auto widths = render::element_intrinsic_widths(*v, *e);
  if (!widths) return HL_NOT_IN_DOCUMENT;
  *min_width = widths->min;
  *max_width = widths->max;
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutGetElementIntrinsicHeight(HELEMENT handle, INT for_width, INT* height) {
  if (!height) return HL_BAD_PARAMETER;
  *height = 0;
  element* e = nullptr;
  view* v = nullptr;
  if (const HLRESULT r = laid_out(handle, e, v); r != HL_OK) return r;
  const auto h = render::element_height_at(*v, *e, std::clamp(for_width, 0, render::k_max_layout_width));
  if (!h) return HL_NOT_IN_DOCUMENT;
  *height = *h;
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutGetScrollInfo(HELEMENT handle, POINT* position, RECT* view_rect, SIZE* content_size) {
  if (position) *position = POINT{};
  if (view_rect) *view_rect = RECT{};
  if (content_size) *content_size = SIZE{};
  element* e = nullptr;
  view* v = nullptr;
  if (const HLRESULT r = laid_out(handle, e, v); r != HL_OK) return r;
  const auto size = render::content_size(*v, *e);
  const auto box = render::element_box(*v, *e, HL_BORDER_BOX);
  if (!size || !box) return HL_NOT_IN_DOCUMENT;
  if (view_rect) *view_rect = *box;
  if (content_size) *content_size = SIZE{size->width, size->height};
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutGetElementLocation(HELEMENT handle, RECT* location, UINT areas) {
  if (!location) return HL_BAD_PARAMETER;
  *location = RECT{};
  const UINT reference = areas & 0x0F;
  if (reference < HL_ROOT_RELATIVE || reference > HL_VIEW_RELATIVE || (areas & ~0x3Fu)) return HL_BAD_PARAMETER;
  element* e = nullptr;
  view* v = nullptr;
  if (const HLRESULT r = laid_out(handle, e, v); r != HL_OK) return r;
  const auto box = render::element_box(*v, *e, areas & 0xF0);
  if (!box) return HL_NOT_IN_DOCUMENT;
  POINT origin{};
  const element* base = nullptr;
  UINT base_box = HL_BORDER_BOX;
  if (reference == HL_ROOT_RELATIVE) base = document_of(e);
  if (reference == HL_SELF_RELATIVE) base = e, base_box = HL_CONTENT_BOX;
  if (reference == HL_CONTAINER_RELATIVE) base = e->parent(), base_box = HL_CONTENT_BOX;
  if (base) {
    if (const auto b = render::element_box(*v, *base, base_box)) origin = POINT{b->left, b->top};
  }
  *location = RECT{box->left - origin.x, box->top - origin.y, box->right - origin.x, box->bottom - origin.y};
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutFindElement(HWND window, POINT point, HELEMENT* found) {
  if (!found) return HL_BAD_PARAMETER;
  *found = nullptr;
  view* v = nullptr;
  if (const HLRESULT r = check_window(window, v); r != HL_OK) return r;
  *found = to_handle(render::element_at(*v, point));
  return HL_OK;
}

}  // extern "C"
