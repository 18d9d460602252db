// The digest of a signed file's content, the way the signature's kind prescribes: text kinds 0 and 2 over
// the printable bytes only (so that line ends and the bytes of other encodings do not count), kind 1 the
// plain MD5, kinds 4 to 7 SHA-256 that leaves out a PE image's checksum (and, for kinds 6 and 7, its
// certificate-table entry, adding the length instead).
//
// Thread safety: pure functions of their input.
#pragma once

#include <cstdint>

namespace plx::root {

struct content_digest {
  std::uint8_t bytes[32];
  std::uint32_t length;  // 16 for MD5, 32 for SHA-256
};

// Hashes `length` bytes of content (mapped memory may fault: the fault is caught). False when reading the
// content faulted; `out` is then not a digest of anything.
bool hash_signed_content(const std::uint8_t* content, std::uint64_t length, int kind, bool text_mode_sha256,
                         content_digest& out);

}  // namespace plx::root
