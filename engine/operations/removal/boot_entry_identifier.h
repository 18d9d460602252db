// The identifier of a boot entry as the clear tool's one-time Safe Mode boot takes it: from the boot
// configuration editor's copy output, and back from the registry.
//
// Threading: pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plx::mervik {

// The identifier an editor's copy output names: after blanks and tabs at both ends are dropped, the first
// "{…}" preceded by at least one character. None when there is none, when it is longer than 100 characters
// with its braces, or when it holds a blank, a double quote or a control character (it goes on a command line).
std::optional<std::string> ParseNewBootEntryIdentifier(std::string_view output);

// Whether text read back from the registry may stand on the editor's command line as an identifier.
bool IsBootEntryIdentifier(std::wstring_view text);

}  // namespace plx::mervik
