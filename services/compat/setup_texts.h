// What the compatibility checks take from the setup GUI's host and the engine without linking them: the
// setup strings in the setup language and the endpoint of the product UI's instance. The engine's
// initialisation registers both; while nothing is registered the strings are empty (as without a GUI) and
// there is no UI instance to ask.
//
// Threading: register and read from any thread; a reader holds its own copy of the registered functions.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "routing/rpc/endpoint_descr.h"

namespace plx::compat {

// A string by number: true and the text, or false when there is none (no host, no such string).
using SetupStringSource = std::function<bool(std::uint32_t id, std::wstring& text)>;
using UiInstanceSource = std::function<event_routing::rpc::endpoint_descr()>;

// Empty functions unregister.
void RegisterEngineServices(SetupStringSource strings, UiInstanceSource ui_instance);

// The setup string, empty when there is none.
std::wstring GetSetupString(std::uint32_t id);
// The product UI's endpoint; none while nothing is registered.
std::optional<event_routing::rpc::endpoint_descr> GetUiInstanceName();

// The printf-style template with its "%s" and "%I64u" (and "%%") filled in order from `arguments` (numbers
// given as their decimal text), cut to the 199 characters of a 200-character buffer. A placeholder without
// an argument becomes empty.
std::wstring FormatSetupText(const std::wstring& format, std::initializer_list<std::wstring> arguments);

}  // namespace plx::compat
