// The two facts of the running system the queries depend on: the root library's OS version code and the
// native processor architecture (PROCESSOR_ARCHITECTURE_* of the native system: 6 IA-64, 7 the 64-bit
// architecture of image machine 0x284, 9 x64, 12 Arm64; 0 when not known). Both are the root library's
// published values once its levels have run, else worked out from the system's own answers (RtlGetVersion,
// the shared user data page).
//
// Thread safety: may be called from any thread.
#pragma once

#include <cstdint>

namespace plx::root::queries_detail {

// The 8-bit OS version code of the NT line: 10 below NT 5, 11 NT 5.0, 12 NT 5.1/5.2, 13 NT 6.0, 14 NT 6.1,
// 15 NT 6.2, 16 NT 6.3, 17 for later 6.x, majors 7 to 9 and major 10 below build 10586, 18 to 37 for the
// builds of major 10 and later; 0 when the version cannot be read.
std::uint8_t os_version_code();

// As the shared user data page gives it.
std::uint16_t native_architecture();

}  // namespace plx::root::queries_detail
