#include "base/signing/signature_kinds.h"

namespace plx::root {

std::string_view magic_of(int kind) {
  switch (kind) {
    case kind_text_dsa1024: return k_magic_text_dsa1024;
    case kind_footer_dsa1024: return k_magic_footer_dsa1024;
    case kind_text_md5: return k_magic_text_md5;
    case kind_text_dsa2048: return k_magic_text_dsa2048;
    case kind_footer_dsa2048: return k_magic_footer_dsa2048;
    case kind_text_p256: return k_magic_text_p256;
    case kind_footer_p256: return k_magic_footer_p256;
    default: return {};
  }
}

std::uint32_t signature_size_of(int kind) {
  switch (kind) {
    case kind_text_dsa1024:
    case kind_footer_dsa1024: return 40;
    case kind_text_md5: return 16;
    case kind_text_dsa2048:
    case kind_footer_dsa2048:
    case kind_text_p256:
    case kind_footer_p256: return 64;
    default: return 0;
  }
}

bool is_text_kind(int kind) {
  return kind == kind_text_dsa1024 || kind == kind_text_md5 || kind == kind_text_dsa2048 || kind == kind_text_p256;
}

std::uint32_t text_block_size_of(int kind) {
  return is_text_kind(kind) ? 2 * k_magic_size + 2 * signature_size_of(kind) : 0;
}

std::uint32_t text_mode_of(std::uint32_t flags) {
  const std::uint32_t value = flags & verify_flags::text_mode_mask;
  return value == 0x20 || value == 0x30 || value == 0x40 ? value : 0;
}

std::uint32_t raised_mode(std::uint32_t mode, int kind) {
  const bool dsa2048 = kind == kind_text_dsa2048 || kind == kind_footer_dsa2048;
  const bool p256 = kind == kind_text_p256 || kind == kind_footer_p256;
  if (mode == 2 && dsa2048) return 4;
  if ((mode == 2 || mode == 4) && p256) return 5;
  return mode;
}

bool mode_accepts(std::uint32_t mode, int kind) {
  switch (mode) {
    case 0:
    case 1: return signature_size_of(kind) != 0;
    case 2: return kind == kind_text_dsa1024 || kind == kind_footer_dsa1024;
    case 3: return kind == kind_text_md5;
    case 4: return kind == kind_text_dsa2048 || kind == kind_footer_dsa2048;
    case 5: return kind == kind_text_p256 || kind == kind_footer_p256;
    default: return false;
  }
}

std::uint32_t reported_signature_size(std::uint32_t mode, int kind) {
  if (mode == 0) {
    if (kind == 2 || kind == 3) return 16;
    if (kind >= 4 && kind <= 7) return 64;
    return 40;
  }
  if (mode == 3) return 16;
  if (mode == 4 || mode == 5) return 64;
  return 40;
}

}  // namespace plx::root
