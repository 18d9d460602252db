// The framework's element event procedure: the one engine callback through which the window core (its
// window-level handler) and every behaviour a page attaches receive their events. The tag is the
// `htmlayout::event_handler` to call; the event group picks its operation.
//
// Threading: called by the engine on the thread of the element's window.
#pragma once

#include "platform/htmlayout.h"

// Initialisation: detach (0) and attach (1) call the handler, other commands count as handled without a
// call; size reports not handled; a method call with the script-call id goes to the script-call operation;
// groups the framework does not serve are not handled.
BOOL CALLBACK PxElementEventProc(LPVOID tag, HELEMENT element, UINT group, LPVOID params);
