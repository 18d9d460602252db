// The bzip2 read stream: reads of any size across the 5,000-byte input pieces, the end status, and the
// statuses of a stream cut short or not bzip2 at all, over memory blocks and ranges of another object.
#include "base/bz_stream/bz_read_stream.h"

#include <bzlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace plx::root {
namespace {

std::vector<BYTE> Compress(const std::vector<BYTE>& plain) {
  unsigned size = unsigned(plain.size() + plain.size() / 100 + 600);
  std::vector<BYTE> out(size);
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                     const_cast<char*>(reinterpret_cast<const char*>(plain.data())), unsigned(plain.size()),
                                     9, 0, 0),
            BZ_OK);
  out.resize(size);
  return out;
}

std::vector<BYTE> Noise(std::size_t size) {
  std::vector<BYTE> bytes(size);
  std::uint32_t x = 7;
  for (auto& b : bytes) b = BYTE((x = x * 1664525 + 1013904223) >> 24);
  return bytes;
}

TEST(BzReadStreamTest, ReadsOfAnySizeEndWithTheEndStatus) {
  const std::vector<BYTE> plain = Noise(40000);  // its compressed form spans several input pieces
  std::vector<BYTE> packed = Compress(plain);
  ASSERT_GT(packed.size(), 3 * CBzReadStream::input_piece);
  for (const DWORD step : {DWORD{1}, DWORD{4999}, DWORD{40000}, DWORD{65536}}) {
    SCOPED_TRACE(step);
    CGenericFile file;
    file.AttachMemory(packed.data(), DWORD(packed.size()), false);
    CBzReadStream stream;
    ASSERT_TRUE(stream.Open(&file));
    EXPECT_FALSE(stream.Open(&file)) << "already open";
    std::vector<BYTE> out;
    std::vector<BYTE> buffer(step);
    int status = CBzReadStream::status_more;
    while (status == CBzReadStream::status_more) {
      DWORD got = 0;
      status = stream.Read(buffer.data(), step, &got);
      out.insert(out.end(), buffer.begin(), buffer.begin() + got);
      ASSERT_LE(out.size(), plain.size());
    }
    EXPECT_EQ(status, CBzReadStream::status_end);
    EXPECT_TRUE(out == plain);
    DWORD got = 1;
    EXPECT_EQ(stream.Read(buffer.data(), step, &got), CBzReadStream::status_end);
    EXPECT_EQ(got, 0u);
  }
}

TEST(BzReadStreamTest, StreamsCutShortOrDamagedReportTheBzip2Error) {
  const std::vector<BYTE> plain(10000, 'q');
  const std::vector<BYTE> packed = Compress(plain);
  // A range of a larger object: the stream ends where the range does.
  std::vector<BYTE> framed(7, 'x');
  framed.insert(framed.end(), packed.begin(), packed.end());
  framed.insert(framed.end(), 9, 'y');
  CGenericFile whole;
  whole.AttachMemory(framed.data(), DWORD(framed.size()), false);
  const struct {
    const char* name;
    DWORD offset, length;
    int status;
  } cases[] = {
      {"the whole stream in its range", 7, DWORD(packed.size()), CBzReadStream::status_end},
      {"cut short", 7, DWORD(packed.size() - 5), BZ_UNEXPECTED_EOF},
      {"not bzip2", 0, 40, BZ_DATA_ERROR_MAGIC},
      {"empty", 7, 0, BZ_UNEXPECTED_EOF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CGenericFile range;
    range.AttachRange(&whole, c.offset, 0, c.length, 0);
    CBzReadStream stream;
    ASSERT_TRUE(stream.Open(&range));
    std::vector<BYTE> buffer(20000);
    DWORD got = 0;
    EXPECT_EQ(stream.Read(buffer.data(), DWORD(buffer.size()), &got), c.status);
    if (c.status == CBzReadStream::status_end) {
      EXPECT_EQ(got, plain.size());
    }
  }
  CBzReadStream closed;
  DWORD got = 0;
  EXPECT_LT(closed.Read(nullptr, 1, &got), 0) << "a stream that is not open";
}

}  // namespace
}  // namespace plx::root
