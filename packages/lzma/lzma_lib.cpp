#include "packages/lzma/lzma_lib.h"

#include <cstdlib>

#include "LzmaDec.h"
#include "LzmaEnc.h"

namespace plx::lzma {

namespace {

void* SdkAlloc(void*, size_t size) { return size == 0 ? nullptr : std::malloc(size); }
void SdkFree(void*, void* address) { std::free(address); }

ISzAlloc g_alloc = {SdkAlloc, SdkFree};

}  // namespace

int LzmaCompress(unsigned char* dest, std::size_t* dest_len, const unsigned char* src, std::size_t src_len,
                 unsigned char* out_props, std::size_t* out_props_size, int level, unsigned dict_size, int lc,
                 int lp, int pb, int fb, int num_threads) {
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = level;
  props.dictSize = dict_size;
  props.lc = lc;
  props.lp = lp;
  props.pb = pb;
  props.fb = fb;
  props.numThreads = num_threads;
  SizeT out = *dest_len;
  SizeT props_size = *out_props_size;
  const SRes result = LzmaEncode(dest, &out, src, src_len, &props, out_props, &props_size, 0, nullptr, &g_alloc,
                                 &g_alloc);
  *dest_len = out;
  *out_props_size = props_size;
  return result;
}

int LzmaUncompress(unsigned char* dest, std::size_t* dest_len, const unsigned char* src, std::size_t* src_len,
                   const unsigned char* props, std::size_t props_size) {
  ELzmaStatus status;
  SizeT out = *dest_len;
  SizeT in = *src_len;
  SRes result = LzmaDecode(dest, &out, src, &in, props, static_cast<unsigned>(props_size), LZMA_FINISH_ANY,
                           &status, &g_alloc);
  *dest_len = out;
  *src_len = in;
  if (result == SZ_OK && status == LZMA_STATUS_NEEDS_MORE_INPUT) result = SZ_ERROR_INPUT_EOF;
  return result;
}

}  // namespace plx::lzma
