// Gzip compression of request bodies over zlib: one gzip member per call.
//
// Threading: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <zlib.h>

namespace plx::net {

// deflateInit2 with the gzip wrapper (window bits 31), default level and strategy, memory level 8.
void GZipInitDeflateStream(z_stream& stream);
std::vector<std::uint8_t> GZipDeflate(const void* data, std::size_t size);

}  // namespace plx::net
