// The open command of a web URL's class in the merged classes root, for ShellExecuteW and the shell
// object's ShellExecute.
//
// Thread safety: any thread.
#pragma once

#include <string>

namespace plx::platform::detail {

// True for an http or https URL (the scheme compared without regard to case), with the command line of
// "<scheme>\shell\open\command" in `command`, every "%1" replaced by the URL, or empty when the class has no
// such command. A '"' of the URL is written %22, so that the URL stays one argument of the command.
bool web_url_command(const std::wstring& file, std::wstring& command);

}  // namespace plx::platform::detail
