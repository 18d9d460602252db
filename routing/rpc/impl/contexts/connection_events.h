// The local broadcast of a text (the connection events of the transport): the text in a "wstring" or
// "string" holder, sent on this process's bus only.
//
// Threading: any thread; the bus runs synchronous handlers on the caller's thread.
#pragma once

#include <string>

#include "routing/interfaces.h"
#include "routing/routing_parameters.h"

namespace plx::event_routing {

// A new "wstring" holder of the text (null when the type is not registered).
data_ptr MakeWideStringData(const std::wstring& text);

void BroadcastWstring(const std::string& path, const std::wstring& text, const routing_parameters& parameters);
void BroadcastString(const std::string& path, const std::string& text, const routing_parameters& parameters);

}  // namespace plx::event_routing
