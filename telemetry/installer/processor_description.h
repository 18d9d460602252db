// The processor's description as the installation statistics report it: the name the system records for
// the first processor and the number of active processors.
//
// Threading: any thread.
#pragma once

#include <string>

// "<name>,<count>": "ProcessorNameString" of the first processor without leading blanks, and the active
// processors of all processor groups (the system information's count when that is 0). False, `text`
// untouched, when the name cannot be read.
bool GetProcessorDescription(std::wstring& text);
