// The conventions every transport follows at the end of a transfer: its kind, the resume note, the
// already-complete answer to a resumed download, what becomes of the output stream, the address text and the
// one log line that ends each `Download`.
//
// Threading: stateless; the log goes through the process logger.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/log/log_site.h"
#include "net/transport/http_base.h"

namespace plx::downloader {

enum class TransferKind { download, upload, check };

TransferKind KindOf(const std::shared_ptr<HttpBase::OutStream>& out, const std::shared_ptr<HttpBase::InStream>& in);

// The value of header `name` (compared without regard to case, as HTTP names are), or null.
const std::wstring* FindHeader(const HttpBase::Headers& headers, const std::wstring& name);

// "without resume"; "with resume <r," for a resumed download, completed with "size>" once the size is known.
std::string ResumeNote(std::uint32_t resumed_at);
std::string ResumeNote(std::uint32_t resumed_at, std::uint32_t final_size);

// True when a resumed download answered 416 carries "Content-Range: bytes */N" with N equal to `resumed_at`:
// the stream already holds the whole object.
bool IsAlreadyComplete(std::uint32_t status, const HttpBase::Headers& headers, std::uint32_t resumed_at);

// The output stream after the transfer: discarded for a status outside 200-299, and for any other failure
// unless the download was resumed (so that a later attempt can resume again).
void SettleOutStream(HttpBase::OutStream* out, std::uint32_t error, std::uint32_t resumed_at);

// The address connected to when known, else the chosen address, else "-".
std::string AddressText(const std::string& connected, const IpAddress& chosen);

// The one line that ends a transfer, under the transport's site; `error_text` is used for failures other than
// a status outside 200-299.
void LogOutcome(const log::LogSite& site, TransferKind kind, const std::wstring& url, const std::string& address,
                const HttpBase::Result& result, const std::string& resume_note, const std::string& error_text);

}  // namespace plx::downloader
