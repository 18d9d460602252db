#include "packages/descriptions/install_script.h"

#include "packages/formats/chunk_stream.h"
#include "packages/formats/data_packer.h"
#include "packages/lzma/lzma_lib.h"

namespace plx::mervik {

namespace {

constexpr std::size_t kHeader = 13;
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;

}  // namespace

bool ReadLzmaAlonePayload(std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < kHeader) return false;
  const std::uint32_t announced = ReadLe32(bytes.data() + 5);
  const std::size_t packed = bytes.size() - kHeader;
  std::size_t consumed = packed;
  const auto decode = [&](std::uint8_t* destination, std::size_t* length) {
    consumed = packed;
    return lzma::LzmaUncompress(destination, length, bytes.data() + kHeader, &consumed, bytes.data(),
                                lzma::kPropsSize);
  };
  std::vector<std::uint8_t> out;
  // An announced size is a claim: the output grows with what the stream really decodes to.
  const int code = announced == kUnknownSize ? DecodeGrowing(5 * bytes.size(), 5 * bytes.size(), decode, out)
                                             : DecodeGrowing(announced, packed, decode, out);
  if (code != lzma::kSzOk) return false;
  const std::size_t produced = out.size();
  // A script cut short would run as a different script: the whole announced size, or the whole stream
  // when no size is announced, must come out.
  if (announced == kUnknownSize ? consumed != packed : produced != announced) return false;
  bytes.swap(out);
  return true;
}

std::vector<std::uint8_t> WriteLzmaAlonePayload(const std::vector<std::uint8_t>& script) {
  DataPackerLzma packer;
  std::vector<std::uint8_t> packed(packer.MaxPackedSize(script.size()));
  std::size_t length = packed.size();
  if (packer.Pack(script.data(), script.size(), packed.data(), &length) != 0) return {};
  std::vector<std::uint8_t> out(packed.begin(), packed.begin() + lzma::kPropsSize);
  AppendLe32(out, static_cast<std::uint32_t>(script.size()));
  AppendLe32(out, 0);
  out.insert(out.end(), packed.begin() + lzma::kPropsSize, packed.begin() + length);
  return out;
}

}  // namespace plx::mervik
