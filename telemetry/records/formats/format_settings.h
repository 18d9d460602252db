// The settings of the record formats, read each time they are needed: the collector host of a format
// section of config.def (the built-in host when empty or unreadable) and its UseGzip switch (on unless it
// reads false).
//
// Threading: any thread.
#pragma once

#include <string>

namespace plx::tolbin_client {

std::wstring ReadCollectorHost(const wchar_t* section, const wchar_t* built_in_host);
bool ReadUseGzip(const wchar_t* section);
// The text of a key of the section, or `default_value` when it cannot be read.
std::wstring ReadFormatText(const wchar_t* section, const wchar_t* key, const std::wstring& default_value);

}  // namespace plx::tolbin_client
