#include "net/download/streams/memory_out_stream.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace plx::downloader {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MemoryOutStream, AppendsWritesAndReservesWithoutChangingTheContent) {
  const std::shared_ptr<HttpBase::OutStream> stream = std::make_shared<HttpBase::MemoryOutStream>();
  auto& memory = static_cast<HttpBase::MemoryOutStream&>(*stream);
  const Bytes first = {1, 2, 3};
  const Bytes second = {4, 5};
  EXPECT_TRUE(stream->Write(first.data(), 3));
  EXPECT_TRUE(stream->Resize(1000));
  EXPECT_GE(memory.bytes().capacity(), 1000u);
  EXPECT_EQ(stream->Size(), 3u);
  // A smaller announcement keeps what is held.
  EXPECT_TRUE(stream->Resize(1));
  EXPECT_TRUE(stream->Write(second.data(), 2));
  EXPECT_TRUE(stream->Write(nullptr, 0));
  EXPECT_EQ(memory.bytes(), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(stream->Size(), 5u);
}

TEST(MemoryOutStream, DiscardDropsTheContentAndWritingStartsAgain) {
  HttpBase::MemoryOutStream stream;
  const Bytes data = {7, 8};
  ASSERT_TRUE(stream.Write(data.data(), 2));
  stream.Discard();
  EXPECT_EQ(stream.Size(), 0u);
  EXPECT_TRUE(stream.bytes().empty());
  ASSERT_TRUE(stream.Write(data.data() + 1, 1));
  EXPECT_EQ(stream.bytes(), Bytes{8});
}

// The size is a 32-bit count: content that would pass it is refused before anything is allocated.
TEST(MemoryOutStream, AWriteThatWouldPassTheSizesRangeIsRefused) {
  HttpBase::MemoryOutStream stream;
  const Bytes data = {9};
  ASSERT_TRUE(stream.Write(data.data(), 1));
  EXPECT_FALSE(stream.Write(data.data(), std::numeric_limits<std::uint32_t>::max()));
  EXPECT_EQ(stream.bytes(), Bytes{9});
}

// An announced length reserves no more than the limit, and the content never passes it.
TEST(MemoryOutStream, TheLimitBoundsTheReservationAndTheContent) {
  HttpBase::MemoryOutStream stream;
  stream.SetLimit(100);
  EXPECT_TRUE(stream.Resize(0xFFFFFFF0u));
  EXPECT_LT(stream.bytes().capacity(), 1000u);
  const Bytes data(60, 1);
  ASSERT_TRUE(stream.Write(data.data(), 60));
  EXPECT_FALSE(stream.Write(data.data(), 60));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_TOO_LARGE));
  EXPECT_TRUE(stream.Overflowed());
  EXPECT_EQ(stream.Size(), 60u);
}

}  // namespace
}  // namespace plx::downloader
