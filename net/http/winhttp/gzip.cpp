/*
 * Compresses a buffer into one gzip member by running zlib's deflate over slices of input and a
 * fixed output buffer until the stream is finished.
 */
#include "net/http/winhttp/gzip.h"

#include <algorithm>
#include <limits>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"

namespace plx::net {

void GZipInitDeflateStream(z_stream& stream) {
  stream.zalloc = Z_NULL;
  stream.zfree = Z_NULL;
  stream.opaque = Z_NULL;
  // 31 is the largest window, 15 bits, plus 16 for the gzip header and trailer.
  const int result = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  if (result != Z_OK) throw exceptions::error(result, "plx::net::GZipInitDeflateStream: deflateInit failed.");
}

std::vector<std::uint8_t> GZipDeflate(const void* data, std::size_t size) {
  z_stream stream{};
  GZipInitDeflateStream(stream);
  std::vector<std::uint8_t> result;
  std::vector<std::uint8_t> buffer(64 * 1024);
  auto* next = static_cast<Bytef*>(const_cast<void*>(data));
  std::size_t left = size;
  for (;;) {
    // zlib counts input in 32 bits; larger inputs are fed in slices.
    if (stream.avail_in == 0 && left != 0) {
      // A 5 GiB input gives a first slice of 4294967295 bytes and leaves 1073741825 for the
      // second.
      const auto slice = static_cast<uInt>(std::min<std::size_t>(left, std::numeric_limits<uInt>::max()));
      stream.next_in = next;
      stream.avail_in = slice;
      next += slice;
      left -= slice;
    }
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    // Z_FINISH starts with the last slice and is repeated until the end. Empty input gets it at
    // once and still yields a complete member.
    const int status = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (status == Z_STREAM_ERROR) {
      deflateEnd(&stream);
      throw exceptions::error(Z_STREAM_ERROR, "plx::net::GZipDeflate: deflate failed.");
    }
    result.insert(result.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
    // Spare room in the buffer shows that nothing is pending; a buffer filled to the last byte
    // needs another round.
    if (stream.avail_out != 0 && left == 0 && stream.avail_in == 0) {
      const int ended = deflateEnd(&stream);
      if (ended != Z_OK) {
        // The output is already complete here, so a failed cleanup is only logged.
        log::Error(log::LogSite("net", "5B1C0E27", __LINE__), "plx::net::GZipDeflate: deflateEnd failed. Error code {}",
                   ended);
      }
      return result;
    }
  }
}

}  // namespace plx::net
