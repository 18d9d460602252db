// The text form of a status code in log lines: "%d (0x%08X) [message]", with the engine's own messages for
// its codes in the 0xA000 range and the system's message text for every other code.
//
// Threading: no state; any thread.
#pragma once

#include <cstdint>
#include <string>

// The message of the code: the engine's table for codes whose bits 12 to 15 are 0xA (empty when not in it),
// else the system message (language 1033) without trailing white space, empty when there is none.
std::wstring ErrorCodeMessage(std::int32_t code);
// E.g. "5 (0x00000005) [Access is denied.]"; never fails.
std::wstring FormatErrorCode(std::int32_t code);
