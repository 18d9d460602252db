// The device controls by which the setup tells the product's self-protection driver that it is about to
// change a protected service or driver (0) and that it has done so (1): control 0xB2D600AC + 4 × code on
// the device "\\.\plxSP" (branded), with no buffers.
//
// Threading: any thread; each call opens and closes the device.
#pragma once

#include <cstdint>

namespace plx::guard {

// False when the device cannot be opened or refuses the control.
bool SendSelfProtectionIoctl(std::uint32_t code);

}  // namespace plx::guard
