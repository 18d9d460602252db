// The address of the in-product-messaging service's content for a place of the setup GUI: the scheme and
// server of the setup data, the caller's action and element, and the query keys that describe the
// installation, the machine and the user's locale (docs/formats/ipm-request.md). Every appended value is
// percent-encoded. It only reads; it sends nothing.
//
// Threading: GUI thread (it reads the setup data and the setup window).
#pragma once

#include <string>

#include "platform/windows.h"

namespace Json {
class Value;
}  // namespace Json

// Over the published setup data (outside a run: the built-in server, no engine).
std::wstring BuildIpmUrl(int action, int element);
// "ll-cc" of a locale (lower case); false, `text` unchanged, when either part cannot be read.
bool GetLocaleCode(LCID locale, std::wstring& text);
// Appends the member "sp" of `value` when it is a string, else "SP" when that is a string.
void AppendBrowserStateValue(const Json::Value& value, std::string& text);
// The per-user value "BrowserState" as stored (the one reader of it: the uninstall pages search its raw
// text); false when it is absent.
bool ReadBrowserStateText(std::wstring& text);
// Whether the raw "BrowserState" text names a search provider of the brand: with every white-space character
// removed, it holds `"sp":"px` in any letter case (a member "sp" or "SP" whose value begins with "px").
bool NamesBrandSearchProvider(const std::wstring& text);
// The browser clean-up state of HKCU "BrowserState" as "gc:…,ie:…,ff:…,op:…"; false, `text` unchanged, when
// the value is absent, is not JSON or nests deeper than the reader follows.
bool ReadBrowserState(std::string& text);
