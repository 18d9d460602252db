// Fuzz target: the chunk-stream walk, the package directory reader and the packed wrapper over arbitrary
// bytes. The walk never passes the end, every chunk lies inside the input, the directory never yields more
// entries than the input has bytes, and a successful unpacking gives exactly the announced size, whatever
// size is announced.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "packages/formats/chunk_stream.h"
#include "packages/formats/package_file.h"
#include "packages/formats/packed_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plx::mervik;
  const std::span<const std::uint8_t> bytes(data, size);

  ChunkReader reader(bytes);
  Chunk chunk;
  std::size_t walked = 0;
  while (reader.Next(&chunk)) {
    if (chunk.payload.data() < data || chunk.payload.data() + chunk.payload.size() > data + size) std::abort();
    walked += 8 + chunk.payload.size();
    if (reader.Offset() != walked) std::abort();
  }
  if (reader.Offset() > size) std::abort();

  std::vector<PackageEntry> entries;
  if (ParsePackageDirectory(bytes, entries) == 0 && entries.size() > size) std::abort();

  // Whatever size the wrapper announces: the reader allocates only what the data decodes to.
  if (size >= kPackedHeaderSize) {
    std::vector<std::uint8_t> buffer(data, data + size);
    const std::uint32_t announced = ReadLe32(data + 16);
    if (UnpackBufferInPlace(buffer) == 0 && buffer.size() != announced) std::abort();
  }
  return 0;
}
