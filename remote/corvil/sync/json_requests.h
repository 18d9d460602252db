// The bus plumbing of the remote-configuration syncers: JSON request handlers (the input as JSON, null when
// the request carries none; the answer JSON; an exception of the handler answered as the error data) and the
// wide-string data of the events they publish.
//
// Threading: handlers run on the bus's handler threads.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <json/json.h>

#include "routing/interfaces.h"

namespace plx::corvilsync {

std::shared_ptr<tasklib::keep_registered> RegisterJsonRequestHandler(const std::string& path,
                                                                     std::function<Json::Value(const Json::Value&)> handler,
                                                                     const std::string& description);

// A "wstring" data holder; null when the type is not registered.
event_routing::data_ptr MakeWideStringData(const std::wstring& text);

}  // namespace plx::corvilsync
