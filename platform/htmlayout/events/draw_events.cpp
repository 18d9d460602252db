// Draw events.
#include "platform/htmlayout/events/draw_events.h"

#include <vector>

#include "platform/htmlayout.h"
#include "platform/htmlayout/events/event_routing.h"
#include "platform/htmlayout/render/page_layout.h"

namespace plx::htmlayout {

namespace {

bool takes_draw(const element& e) {
  for (const handler_entry& h : e.handlers)
    if (h.mask & HANDLE_DRAW) return true;
  return false;
}

bool meets(const RECT& a, const RECT& b) {
  // Strict comparisons: boxes that only share an edge do not meet, so a box ending at x = 10
  // misses a painted area starting at 10.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

void raise_draw_events(view& v, HDC dc, const RECT& painted) {
  if (!v.root()) return;
  const std::vector<element*> order = held_in_document_order(*v.root());
  for (element* e : order) {
    // Checked at each turn, not when the list is built, since an earlier handler may have deleted,
    // moved or hidden this element.
    if (e->deleted || e->owner != &v || !takes_draw(*e) || !is_visible(*e)) continue;
    const auto box = render::element_box(v, *e, HL_BORDER_BOX);
    if (!box || !meets(*box, painted)) continue;
    HL_DRAW_PARAMS p{DRAW_FOREGROUND, dc, *box};
    call_handlers(*e, HANDLE_DRAW, &p);
  }
  // Gives back the references the list held, including those of elements skipped above.
  for (element* e : order) e->release();
}

}  // namespace plx::htmlayout
