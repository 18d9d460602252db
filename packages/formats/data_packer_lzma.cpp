#include <cstdio>

#include "packages/formats/data_packer.h"
#include "packages/lzma/lzma_lib.h"
#include "platform/machine/environment/environment.h"

namespace plx::mervik {

namespace {

constexpr unsigned kDictionarySize = 0x400000;
constexpr int kErrorInsufficientBuffer = 234;

// A build machine can ask for fast packing of test releases; only the exact text "true" does.
int PackLevel() {
  wchar_t value[16] = {};
  const DWORD length = GetEnvironmentVariableW(L"DisableOptimization", value, 16);
  if (length == 4 && std::wstring_view(value, length) == L"true") {
    std::printf("DisableOptimization: lzma set to level=%d.\n", 0);
    std::fflush(stdout);
    return 0;
  }
  return 9;
}

}  // namespace

int DataPackerLzma::Pack(const std::uint8_t* source, std::size_t source_length, std::uint8_t* destination,
                         std::size_t* destination_length) const {
  if (*destination_length <= lzma::kPropsSize) return kErrorInsufficientBuffer;
  std::size_t props_size = lzma::kPropsSize;
  std::size_t out = *destination_length - lzma::kPropsSize;
  const int result = lzma::LzmaCompress(destination + lzma::kPropsSize, &out, source, source_length, destination,
                                        &props_size, PackLevel(), kDictionarySize, -1, -1, -1, -1, -1);
  *destination_length = out + lzma::kPropsSize;
  return result;
}

int DataPackerLzma::Unpack(const std::uint8_t* source, std::size_t source_length, std::uint8_t* destination,
                           std::size_t* destination_length) const {
  if (source_length < lzma::kPropsSize) {
    // Nothing written, said so: a length left at the capacity reads as a full buffer, and DecodeGrowing would
    // grow it up to whatever size the header claims.
    *destination_length = 0;
    return lzma::kSzErrorInputEof;
  }
  std::size_t in = source_length - lzma::kPropsSize;
  const int result = lzma::LzmaUncompress(destination, destination_length, source + lzma::kPropsSize, &in, source,
                                          lzma::kPropsSize);
  if (result == lzma::kSzOk && in != source_length - lzma::kPropsSize) return kLzmaSpareInput;
  return result;
}

std::size_t DataPackerLzma::MaxPackedSize(std::size_t length) const { return length * 11 / 10 + 0x4000; }

std::unique_ptr<DataPacker> CreateDataPacker(int packer) {
  if (packer == kPackerZlib) return std::make_unique<DataPackerZlib>();
  if (packer == kPackerLzma) return std::make_unique<DataPackerLzma>();
  return nullptr;
}

}  // namespace plx::mervik
