// The two compressors behind the packed wrapper: packer 1 writes zlib streams, packer 2 raw LZMA data behind
// its 5 property bytes. Codes are the compressor's own (zlib's Z_*, the LZMA SDK's SZ_*), plus 234 for a
// destination too small for the property block and 1001 for LZMA data followed by spare bytes.
//
// Threading: the packers are stateless; one object may serve any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace plx::mervik {

inline constexpr int kPackerZlib = 1;
inline constexpr int kPackerLzma = 2;

inline constexpr int kLzmaSpareInput = 1001;

class DataPacker {
 public:
  virtual ~DataPacker() = default;
  // destination_length: the capacity on entry, the bytes written on return.
  virtual int Pack(const std::uint8_t* source, std::size_t source_length, std::uint8_t* destination,
                   std::size_t* destination_length) const = 0;
  virtual int Unpack(const std::uint8_t* source, std::size_t source_length, std::uint8_t* destination,
                     std::size_t* destination_length) const = 0;
  virtual std::size_t MaxPackedSize(std::size_t length) const = 0;
};

class DataPackerZlib final : public DataPacker {
 public:
  int Pack(const std::uint8_t* source, std::size_t source_length, std::uint8_t* destination,
           std::size_t* destination_length) const override;
  int Unpack(const std::uint8_t* source, std::size_t source_length, std::uint8_t* destination,
             std::size_t* destination_length) const override;
  std::size_t MaxPackedSize(std::size_t length) const override;
};

class DataPackerLzma final : public DataPacker {
 public:
  int Pack(const std::uint8_t* source, std::size_t source_length, std::uint8_t* destination,
           std::size_t* destination_length) const override;
  int Unpack(const std::uint8_t* source, std::size_t source_length, std::uint8_t* destination,
             std::size_t* destination_length) const override;
  std::size_t MaxPackedSize(std::size_t length) const override;
};

// Decodes into `out` an output whose size the input only announces: the buffer starts at what
// `input_length` bytes plausibly give and doubles, decoding again from the start, while the decoder fills it
// short of `announced`. A few bytes that claim gigabytes thus cost what they really decode to, at most twice.
// `decode(destination, &length)` decodes the whole input (length: capacity in, bytes written out) and returns
// the decoder's code, which DecodeGrowing returns with `out` cut to the bytes written.
int DecodeGrowing(std::size_t announced, std::size_t input_length,
                  const std::function<int(std::uint8_t*, std::size_t*)>& decode, std::vector<std::uint8_t>& out);

// The packer of a packer code (kPackerZlib, kPackerLzma); null for any other code.
std::unique_ptr<DataPacker> CreateDataPacker(int packer);

}  // namespace plx::mervik
