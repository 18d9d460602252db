// Signed-file footers of the installed-products registry and the setup programs: a 64-byte signature over a
// SHA-256 digest of everything before it, stored at the end of the file as a binary footer (signature, then
// "PLXSig2B" or "PLXSig3B") or a text footer ("PLXSig2A" or "PLXSig3A", 128 hexadecimal digits, the magic
// again), which may stand inside an XML comment. The "3" forms select digest version 3, which matters only for
// PE images: their CheckSum never counts, version 3 also leaves out the security directory entry and adds the
// span's length, and the certificate table with the zero padding in front of it lies outside the span.
// Verification tries the DSA and then the P-256 keys of a key set (key_sets.h).
//
// Thread safety: reentrant, no shared state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace plx::lumic {

using footer_signature = std::array<std::uint8_t, 64>;
using signed_digest = std::array<std::uint8_t, 32>;

// Offsets of a PE image's CheckSum field and of its security directory entry; both 0 for other files.
struct pe_signed_layout {
  std::uint32_t checksum_offset = 0;
  std::uint32_t security_entry_offset = 0;
};

// The layout of `bytes`; for a PE image `size` may shrink to end before its certificate table and the up to 8
// zero bytes in front of it.
pe_signed_layout get_pe_signed_layout(const std::uint8_t* bytes, std::size_t& size);

// The footer at the end of the first `size` bytes (after an optional " -->" with its line end); `size` then
// stops in front of it. Throws std::invalid_argument for a text footer with a non-hexadecimal digit.
std::optional<footer_signature> read_signature_footer(const std::uint8_t* bytes, std::size_t& size, bool& digest_v3);

signed_digest compute_signed_digest(const std::uint8_t* bytes, std::size_t size, const pe_signed_layout& layout,
                                    bool digest_v3);

// Throws exceptions::error 87 for a key set that does not exist.
bool verify_digest(const signed_digest& digest, const footer_signature& signature, int key_set);

bool verify_signed_buffer(int key_set, const std::uint8_t* bytes, std::size_t size);
// Through a read-only view of the whole open file. An empty file is not signed. Throws exceptions::error for
// a size that cannot be read ("Unable to get file size!"), a mapping that fails, or a read error of the mapped
// file ("Exception during accessing memory mapping view").
bool verify_signed_handle(HANDLE file, int key_set);
// Opens the file denying writers; throws exceptions::error "Unable to open file '{}' for reading!".
bool verify_signed_file(const std::wstring& path, int key_set);

// (length + separator) / (separator + 2) bytes from pairs of digits separated by `separator_length`
// characters; empty when the length does not fit. Throws std::invalid_argument "invalid hex_char_value<char>".
std::vector<std::uint8_t> hex_decode(const char* text, std::size_t length, std::size_t separator_length);

}  // namespace plx::lumic
