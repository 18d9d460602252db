// Fuzz target: the blob reader over arbitrary bytes, read as each of the layouts a receiver may expect. A
// read either fails with the reader's errors or consumes a prefix that writing the result reproduces
// exactly; the stream never claims more than the blob holds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/binary_encodings.h"

namespace {

using namespace plx::serialization;

template <class T>
void read_and_rewrite(const blob& input) {
  in_blob_ref_stream in(input);
  T value{};
  try {
    Deserialize(in, value);
  } catch (const plx::exceptions::error&) {
    return;
  } catch (const std::runtime_error&) {
    return;
  }
  if (in.Remaining() > input.size()) std::abort();
  const std::size_t consumed = input.size() - in.Remaining();
  out_blob_stream out;
  Serialize(out, value);
  const blob written = out.TakeBlob();
  if (written.size() != consumed || !std::equal(written.begin(), written.end(), input.begin())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const blob input(data, data + size);
  read_and_rewrite<unknown_data>(input);
  read_and_rewrite<std::string>(input);
  read_and_rewrite<blob>(input);
  read_and_rewrite<std::vector<std::string>>(input);
  read_and_rewrite<std::vector<std::vector<std::uint16_t>>>(input);
  read_and_rewrite<std::vector<unknown_data>>(input);
  // Wide text is not rewritten byte for byte (lone surrogates become U+FFFD): only read it.
  in_blob_ref_stream in(input);
  std::vector<std::wstring> texts;
  try {
    Deserialize(in, texts);
  } catch (const plx::exceptions::error&) {
  } catch (const std::runtime_error&) {
  }
  return 0;
}
