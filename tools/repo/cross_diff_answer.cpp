#include "tools/repo/cross_diff_answer.h"

#include "packages/formats/packed_file.h"
#include "tools/repo/release_builder.h"

namespace plx::repo {

namespace {

constexpr std::uint8_t kMagic[8] = {'P', 'L', 'X', 'D', 'i', 'f', 'f', 0};
constexpr std::size_t kHeaderSize = 88;
constexpr std::size_t kLengthOffset = 80;

}  // namespace

std::vector<std::uint8_t> cross_diff_container(const std::vector<std::uint8_t>& diff) {
  std::vector<std::uint8_t> answer(kMagic, kMagic + sizeof(kMagic));
  answer.resize(kHeaderSize, 0);
  answer[8] = static_cast<std::uint8_t>(kHeaderSize);
  const auto length = static_cast<std::uint32_t>(diff.size());
  for (std::size_t i = 0; i < 4; ++i) answer[kLengthOffset + i] = static_cast<std::uint8_t>(length >> (8 * i));
  answer.insert(answer.end(), diff.begin(), diff.end());
  return answer;
}

std::vector<std::uint8_t> make_cross_diff_answer(std::vector<std::uint8_t> source, std::vector<std::uint8_t> target,
                                                 diff_method method) {
  mervik::UnpackBufferInPlace(source);
  mervik::UnpackBufferInPlace(target);
  return cross_diff_container(published_diff(source, target, method));
}

}  // namespace plx::repo
