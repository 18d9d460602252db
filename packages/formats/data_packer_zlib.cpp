#include <zlib.h>

#include "packages/formats/data_packer.h"

namespace plx::mervik {

int DataPackerZlib::Pack(const std::uint8_t* source, std::size_t source_length, std::uint8_t* destination,
                         std::size_t* destination_length) const {
  uLongf out = static_cast<uLongf>(*destination_length);
  const int result = compress2(destination, &out, source, static_cast<uLong>(source_length), 9);
  *destination_length = out;
  return result;
}

int DataPackerZlib::Unpack(const std::uint8_t* source, std::size_t source_length, std::uint8_t* destination,
                           std::size_t* destination_length) const {
  uLongf out = static_cast<uLongf>(*destination_length);
  const int result = uncompress(destination, &out, source, static_cast<uLong>(source_length));
  *destination_length = out;
  return result;
}

std::size_t DataPackerZlib::MaxPackedSize(std::size_t length) const { return length + length / 1000 + 12; }

}  // namespace plx::mervik
