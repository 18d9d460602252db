// Whose word a page command is: the document of the element that sent it. The setup's own pages (the
// resources, and the window's page given as bytes) and a document loaded over HTTPS from the host of the
// in-product-messaging server may set settings, selections and offer installers; any other remote document
// (plain HTTP among them, or a document whose address cannot be told) may only pick the maintenance choice,
// answer an offer and open the product's own window, since inside the administrator's setup a page sent over
// plain HTTP could otherwise set any product setting or start an installer with its own arguments.
//
// Besides, the integer arguments of the commands.
//
// Threading: pure functions, except DocumentUrlOf, which reads the element on the GUI thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/htmlayout.h"

namespace plx::setup_commands {

// The address the element's document was loaded from ("" for the window's own page); `known` becomes false
// for a null element or one the HTML engine does not answer for.
std::wstring DocumentUrlOf(HELEMENT element, bool* known);

// The host of an IpmServer value ("host[:port][/path][?]", no scheme), lower-case; "" when there is none.
std::wstring IpmHost(const std::wstring& ipm_server);

// True when a command from a document at `url` may run every command: a document that did not come over the
// network, or one that came over HTTPS from `ipm_host` (compared without regard to case).
bool IsTrustedDocument(const std::wstring& url, const std::wstring& ipm_host);

// An integer argument of a page command, read as _wtoi reads: blanks, a sign, decimal digits; 0 without
// digits. A page writes the text: the value saturates at the 32-bit bounds.
std::int32_t ReadInt(std::wstring_view text);

}  // namespace plx::setup_commands
