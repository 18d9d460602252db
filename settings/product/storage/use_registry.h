// Whether the product's settings live in the registry: the REG_DWORD "UseRegistry" below the product key's
// "properties" (64-bit view), or, when the process storage holds the bool entry
// "plx::settings_av::UseRegistry", that entry. Without a readable value the default is chosen and recorded:
// the registry for a running program of version 20.7 or later, or when the install group "qis_qnd_core" is
// not on the machine.
//
// Threading: any thread; nothing is cached, every call reads again.
#pragma once

namespace plx::settings_av {

// The one decision and the one writer of the default. Only registry errors lead to the default; other
// exceptions propagate.
bool UseRegistry();

}  // namespace plx::settings_av
