// A product's folder as JSON file objects: every file and folder below it with its size, attributes, version
// and platform.
//
// Thread safety: stateless; any thread.
#pragma once

#include <string>

#include <json/json.h>

namespace plx::stats {

// Appends one file object per entry below `folder`, in listing order (a folder before its contents), and
// returns true. False, with nothing appended, when the path is no existing folder, and also (logged) when a
// folder below it cannot be listed or a file's size cannot be read: the product's statistics then leave the
// folder out instead of failing the run.
bool DirectoryToJson(Json::Value& output, const std::wstring& folder);

}  // namespace plx::stats
