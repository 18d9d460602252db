// The kinds of signature a signed file carries, their magics and sizes, and the flag word of the signature
// check. A binary footer is the signature bytes followed by the magic; a text block is the magic, the
// signature as hexadecimal text and the magic again.
//
// Plain constants and pure functions; no threading concerns.
#pragma once

#include <cstdint>
#include <string_view>

namespace plx::root {

enum signature_kind : int {
  kind_none = -1,
  kind_text_dsa1024 = 0,    // "PLXSignA"
  kind_footer_dsa1024 = 1,  // "PLXSignd"
  kind_text_md5 = 2,        // "PLX_MD5a", a plain MD5 digest
  kind_text_dsa2048 = 4,    // "PLXSig2A"
  kind_footer_dsa2048 = 5,  // "PLXSig2B"
  kind_text_p256 = 6,       // "PLXSig3A"
  kind_footer_p256 = 7,     // "PLXSig3B"
};

inline constexpr std::string_view k_magic_text_dsa1024 = "PLXSignA";
inline constexpr std::string_view k_magic_footer_dsa1024 = "PLXSignd";
inline constexpr std::string_view k_magic_text_md5 = "PLX_MD5a";
inline constexpr std::string_view k_magic_text_dsa2048 = "PLXSig2A";
inline constexpr std::string_view k_magic_footer_dsa2048 = "PLXSig2B";
inline constexpr std::string_view k_magic_text_p256 = "PLXSig3A";
inline constexpr std::string_view k_magic_footer_p256 = "PLXSig3B";
inline constexpr std::uint32_t k_magic_size = 8;

// The largest signature of any kind (r and s of 32 bytes each).
inline constexpr std::uint32_t k_max_signature_size = 64;

// The magic of a kind; empty for a number that is no kind.
std::string_view magic_of(int kind);
// The number of signature bytes a kind stores: 40, 64 or 16 (0 for a number that is no kind).
std::uint32_t signature_size_of(int kind);
// True for the kinds stored as text blocks (0, 2, 4, 6).
bool is_text_kind(int kind);
// Length of the whole text block of a text kind: magic, hexadecimal text, magic.
std::uint32_t text_block_size_of(int kind);

// The flag word of the check.
namespace verify_flags {
inline constexpr std::uint32_t mode_mask = 0xF;
inline constexpr std::uint32_t use_cache = 0x10;
inline constexpr std::uint32_t text_mode_mask = 0x70;
inline constexpr std::uint32_t text_sha256 = 0x20;        // paired search, no paired output
inline constexpr std::uint32_t text_single_key = 0x30;
inline constexpr std::uint32_t text_paired = 0x40;        // paired search with paired output
inline constexpr std::uint32_t extra_key_13_23 = 0x100;
inline constexpr std::uint32_t extra_key_14_27 = 0x200;
inline constexpr std::uint32_t extra_key_15_24 = 0x400;
inline constexpr std::uint32_t extra_key_26 = 0x800000;
inline constexpr std::uint32_t extra_key_28 = 0x1000000;
inline constexpr std::uint32_t file_object_as_is = 0x1000;
inline constexpr std::uint32_t never_cache = 0x2000;
inline constexpr std::uint32_t locate_only = 0x4000;
inline constexpr std::uint32_t read_into_memory = 0x8000;
inline constexpr std::uint32_t accept_unverified = 0x10000;
inline constexpr std::uint32_t always_cache = 0x20000;
// The text mode and the extra-key bits (and the cache bit among them).
inline constexpr std::uint32_t key_group = 0x1F007F0;
}  // namespace verify_flags

// The text mode of a flag word: 0x20, 0x30 or 0x40, else 0.
std::uint32_t text_mode_of(std::uint32_t flags);

// The mode after raising for the kind found: mode 2 becomes 4 for kinds 4 and 5 and 5 for kinds 6 and 7;
// mode 4 becomes 5 for kinds 6 and 7.
std::uint32_t raised_mode(std::uint32_t mode, int kind);
// Whether the (raised) mode accepts the kind. Mode 0 (accept without verification) takes any kind.
bool mode_accepts(std::uint32_t mode, int kind);
// How many signature bytes the check reports and compares in a (raised) mode: 16, 64 or 40; in mode 0 by
// the kind.
std::uint32_t reported_signature_size(std::uint32_t mode, int kind);

}  // namespace plx::root
