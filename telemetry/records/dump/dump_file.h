// The parts of a record format's dump file that both formats write: the request's origin, the server's
// address and the status after the messages, and the file itself, written whole.
//
// Threading: any thread.
#pragma once

#include <ostream>
#include <string>

#include "net/http/messages/http_request.h"

namespace plx::tolbin_client {

// "---------------", "URL: " and the request's origin, "IP: " and the server's address, "Status: ", each a line.
void WriteDumpTrailer(std::ostream& out, const net::HttpResponse& response);
// Replaces the file with the text; a file that cannot be written gives no dump and no error.
void WriteDumpFile(const std::wstring& path, const std::string& text);

}  // namespace plx::tolbin_client
