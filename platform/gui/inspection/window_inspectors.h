// Inspectors: a window may register one to tell people and tests what it shows. It is asked on the window's
// thread for a text description of its content and for the rectangle (client coordinates) that a query text
// names; what a query means is the window's own (the HTML views take CSS selectors). `machine dump` and
// `machine click WINDOW QUERY` ask it from another process.
//
// Thread safety: any thread; the inspector's functions run on the window's thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/base/types.h"
#include "platform/gui/desktops/windows_desktop.h"

namespace plx::platform {

struct window_inspector {
  std::function<std::wstring()> describe;
  // nullopt: the query names nothing the window shows.
  std::function<std::optional<RECT>(const std::wstring& query)> locate;
};

// Registers `window`'s inspector, replacing any before; one without functions removes it. False when
// `window` is not a window of this process. The registration ends with the window.
bool set_window_inspector(HWND window, window_inspector inspector);

}  // namespace plx::platform

namespace plx::platform::detail {

enum class inspection_result { ok, no_window, no_inspector, not_found, busy };

// Ask the inspector of a window of this process (else the first of its descendants that has one; its
// rectangles then in the client coordinates of the window asked), on its thread, within 5 real seconds.
inspection_result describe_window(HWND window, std::wstring& description);
inspection_result locate_in_window(HWND window, const std::wstring& query, RECT& where);
void forget_window_inspector(HWND window);

}  // namespace plx::platform::detail
