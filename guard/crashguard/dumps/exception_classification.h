// Which first-chance exceptions the crash guard dumps: diagnostic reports (code 0xCEDE00xx: the low byte the
// dump kind, bit 8 a UTF-8 message at parameter 1 of parameter 0 bytes, bit 9 a thrown object at parameter 3,
// bit 10 the exception pointers of an earlier exception at parameter 2, bit 11 uncounted), thrown
// std::bad_alloc objects when asked for, and exceptions the loader would swallow; and which exceptions are
// known to be harmless, so that execution goes on.
//
// Threading: pure over the given record (memory it points to is read with checked reads); any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/processes/structured_exceptions.h"

namespace plx::crashguard {

inline constexpr DWORD kCppExceptionCode = 0xE06D7363;
inline constexpr ULONG_PTR kCppExceptionMagic = 0x19930520;

struct Classification {
  bool dump = false;
  std::uint32_t flags = 0;  // DumpRequestFlags
  std::string text;
  EXCEPTION_POINTERS* pointers = nullptr;
};

// `dump_bad_alloc`: dump thrown std::bad_alloc objects; `debugger_handles`: an attached debugger handles
// diagnostic reports.
Classification ClassifyFirstChance(EXCEPTION_POINTERS* pointers, bool dump_bad_alloc, bool debugger_handles);

// The known harmless exceptions; true when execution may go on (the context may have been repaired).
// `control_routine`: kernel32's "CtrlRoutine", or null.
bool IsHarmlessException(EXCEPTION_POINTERS* pointers, const void* control_routine);

}  // namespace plx::crashguard
