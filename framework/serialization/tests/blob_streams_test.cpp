#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <string>

#include "framework/serialization/binary/blob_streams.h"

namespace {

using plx::serialization::blob;
using plx::serialization::in_blob_ref_stream;
using plx::serialization::out_blob_stream;

blob counting(std::size_t count, std::uint8_t first) {
  blob bytes(count);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

TEST(OutBlobStream, KeepsTheOrderOfWritesAroundAndPastTheBuffer) {
  // 4 bytes into the buffer, 300 past it, 2 back into it; then writes that fill the buffer exactly.
  const blob a = counting(4, 0), b = counting(300, 10), c = counting(2, 200), d = counting(254, 1),
             e = counting(256, 3);
  out_blob_stream out;
  for (const blob* part : {&a, &b, &c, &d, &e}) out.Write(part->data(), part->size());
  blob expected;
  for (const blob* part : {&a, &b, &c, &d, &e}) expected.insert(expected.end(), part->begin(), part->end());
  EXPECT_EQ(out.TakeBlob(), expected);
  EXPECT_TRUE(out.TakeBlob().empty());
  out.Write(c.data(), c.size());
  EXPECT_EQ(out.TakeBlob(), c);
}

TEST(InBlobRefStream, ReadsInOrderAndAFailedReadMovesNothing) {
  const blob source{1, 2, 3, 4, 5};
  in_blob_ref_stream in(source);
  EXPECT_EQ(in.Size(), 5u);
  std::uint8_t two[2];
  in.Read(two, 2);
  EXPECT_EQ(two[0], 1);
  EXPECT_EQ(two[1], 2);
  EXPECT_EQ(in.Remaining(), 3u);
  std::uint8_t four[4] = {};
  try {
    in.Read(four, 4);
    FAIL() << "read past the end";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "plx::serialization::in_blob_stream_base::get_impl: Missing data");
  }
  EXPECT_EQ(in.Remaining(), 3u);
  in.Read(four, 3);
  EXPECT_EQ(four[0], 3);
  EXPECT_EQ(four[2], 5);
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_THROW(in.Read(four, 1), std::runtime_error);
  EXPECT_THROW(in.Read(four, static_cast<std::size_t>(-1)), std::runtime_error);
}

TEST(InBlobRefStream, EmptyBlobHasNothingLeftAndReadsZeroBytes) {
  const blob empty;
  in_blob_ref_stream in(empty);
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_EQ(in.Size(), 0u);
  EXPECT_NO_THROW(in.Read(nullptr, 0));
}

}  // namespace
