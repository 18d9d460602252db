// Surfaces behind window device contexts.
#include "platform/detail/window_surfaces.h"

// No window has a surface yet.
void plx::platform::detail::forget_window_surface(HWND) {}
