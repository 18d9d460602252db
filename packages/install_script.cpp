#include "packages/install_script.h"

#include "packages/chunk_stream.h"
#include "packages/data_packer.h"
#include "packages/lzma/lzma_lib.h"

namespace plx::mervik {

namespace {

constexpr std::size_t kHeader = 13;
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;

}  // namespace

bool ReadLzmaAlonePayload(std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < kHeader) return false;
  const std::uint32_t announced = ReadLe32(bytes.data() + 5);
  const std::size_t capacity = announced == kUnknownSize ? 5 * bytes.size() : announced;
  std::vector<std::uint8_t> out(capacity);
  std::size_t produced = capacity;
  std::size_t consumed = bytes.size() - kHeader;
  if (lzma::LzmaUncompress(out.data(), &produced, bytes.data() + kHeader, &consumed, bytes.data(),
                           lzma::kPropsSize) != lzma::kSzOk) {
    return false;
  }
  // A script cut short would run as a different script: the whole announced size, or the whole stream
  // when no size is announced, must come out.
  if (announced == kUnknownSize ? consumed != bytes.size() - kHeader : produced != announced) return false;
  out.resize(produced);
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
