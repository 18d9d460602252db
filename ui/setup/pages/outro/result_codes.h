// The engine result codes as the result page tells them: the name of a code in the failure line, and whether
// a failed installation's code means that the download servers could not be reached.
//
// Threading: pure functions.
#pragma once

#include <cstdint>

// "AE_SUCCESS", "AE_SIGNATURE_INVALID", ... for the codes the page names; "AE_UNKNOWN" for any other.
const char* ResultCodeName(std::uint32_t code);

// The download layer's connection failures, and the four service codes 44002, 44012, 45003 and 45007 that
// tell of an unreachable server too.
bool IsResultConnectionFailure(std::uint32_t code);
