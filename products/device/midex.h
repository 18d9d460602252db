// The machine id ("midex") as the device identity asks for it: 16 or 32 bytes of the fingerprint the Windows
// system layer computes from the hardware, with the hardware sources that went into it when asked.
//
// Thread safety: stateless; any thread (the computation itself is serialised and cached per process).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "system/fingerprint/midex.h"

namespace plx::utils {

class midex {
 public:
  virtual ~midex() = default;
  // Exactly `length` bytes; length 16 is the fingerprint, 32 the two partial digests. Throws exceptions::error
  // 87 "Unsupported midex length: {}" for another length and the computation's code with "Failed to get midex".
  virtual std::vector<std::uint8_t> Get(DWORD mode, std::size_t length, MidexComponents* sources) const;
};

class midex_factory {
 public:
  virtual ~midex_factory() = default;
  virtual std::unique_ptr<midex> CreateMidex() const { return std::make_unique<midex>(); }
};

}  // namespace plx::utils
