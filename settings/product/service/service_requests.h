// The settings service client's three bus requests: a blob write, a blob read and the listing of a section,
// each sent to the product's service with empty routing parameters and answered with the service's status.
//
// Each returns the answer's status on a completed exchange, or E_ABORT (0x80004004) with the thread's last
// error set: 1115 once the client is shut down, else the code of the framework exception that ended the send
// (nobody answered, a handler error, no output, an output of another type, a malformed answer).
//
// Threading: any thread; the record types are registered once per process.
#pragma once

#include <cstdint>
#include <string>

#include "settings/product/service/service_records.h"

namespace plx::projects::settings_av::rpc {

inline constexpr std::int32_t k_request_aborted = static_cast<std::int32_t>(0x80004004);

std::int32_t SendSetPropertyBlob(StoreType store, const std::wstring& location, const std::wstring& section,
                                 const std::wstring& key, const Blob& blob);
// The caller's blob goes with the request; an answer that carries a blob replaces it, one without leaves it.
std::int32_t SendGetPropertyBlob(StoreType store, const std::wstring& location, const std::wstring& section,
                                 const std::wstring& key, Blob& blob);
// The request carries an empty list; the answer's list, when it has one, replaces `paths`.
std::int32_t SendEnumerateProperties(StoreType store, const std::wstring& location, const std::wstring& section,
                                     WStringList& paths);

}  // namespace plx::projects::settings_av::rpc
