// The LZMA SDK's one-call interface: a whole buffer compressed into raw LZMA data with a separate 5-byte
// property block, and decompressed from it. Results are the SDK's own codes (SZ_OK, SZ_ERROR_DATA, ...).
//
// Threading: stateless; any thread.
#pragma once

#include <cstddef>

namespace plx::lzma {

inline constexpr int kSzOk = 0;
inline constexpr int kSzErrorData = 1;
inline constexpr int kSzErrorMem = 2;
inline constexpr int kSzErrorUnsupported = 4;
inline constexpr int kSzErrorParam = 5;
inline constexpr int kSzErrorInputEof = 6;
inline constexpr int kSzErrorOutputEof = 7;

inline constexpr std::size_t kPropsSize = 5;

// level 0..9; dict_size 0 for the level's default; -1 in lc, lp, pb, fb and num_threads for their defaults.
// dest_len is the capacity on entry and the count written on return; out_props receives kPropsSize bytes
// and out_props_size must be kPropsSize on entry.
int LzmaCompress(unsigned char* dest, std::size_t* dest_len, const unsigned char* src, std::size_t src_len,
                 unsigned char* out_props, std::size_t* out_props_size, int level, unsigned dict_size, int lc,
                 int lp, int pb, int fb, int num_threads);

// Decodes until dest is full or the stream ends. dest_len and src_len are the capacities on entry and the
// counts written and consumed on return. Input that ends before either gives kSzErrorInputEof.
int LzmaUncompress(unsigned char* dest, std::size_t* dest_len, const unsigned char* src, std::size_t* src_len,
                   const unsigned char* props, std::size_t props_size);

}  // namespace plx::lzma
