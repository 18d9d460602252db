// The command of a class's verb in the merged classes root: the open command of a web URL's class for
// ShellExecuteW and the shell object's ShellExecute, and any verb's for AssocQueryStringW.
//
// Thread safety: any thread.
#pragma once

#include <string>

namespace plx::platform::detail {

// The default value of "<class>\shell\<verb>\command" (the user's classes over the machine's), REG_EXPAND_SZ
// expanded; empty when there is none.
std::wstring class_verb_command(const std::wstring& class_name, const std::wstring& verb);

// True for an http or https URL (the scheme compared without regard to case), with the command line of
// "<scheme>\shell\open\command" in `command`, every "%1" replaced by the URL, or empty when the class has no
// such command. A '"' of the URL is written %22, so that the URL stays one argument of the command.
bool web_url_command(const std::wstring& file, std::wstring& command);

}  // namespace plx::platform::detail
