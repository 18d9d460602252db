// Registry reads and writes through the last-error functions that log their failures (tag "regis", level
// error). A missing value is no failure worth a line: GetValueImpl answers false silently for it.
//
// Thread safety: stateless; any thread.
#pragma once

#include <string>

#include "platform/registry/registry.h"

bool GetValueImpl(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, DWORD& value, REGSAM extra_access);
bool GetValueImpl(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, std::wstring& value,
                  REGSAM extra_access);
// No view flag.
bool SetValueImpl(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, DWORD value);
bool SetValueImpl(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, const wchar_t* value);

namespace plx::registry {
// "<code> (0x<hex>) [<system message>]".
std::string error_code_text(DWORD code);
}  // namespace plx::registry
