#include "base/signing/key_order.h"

#include "base/signing/signature_kinds.h"

namespace plx::root {
namespace {

struct extra_key {
  std::uint32_t bit;
  int key;
};

constexpr extra_key k_extra_dsa2048[] = {{0x100, 13}, {0x200, 14}, {0x400, 15}};
constexpr extra_key k_extra_p256[] = {{0x100, 23}, {0x200, 27}, {0x400, 24}, {0x800000, 26}, {0x1000000, 28}};

void add(key_plan& plan, std::initializer_list<int> keys) {
  for (int k : keys) plan.keys[plan.count++] = k;
}

template <std::size_t N>
void add_extra(key_plan& plan, const extra_key (&extras)[N], std::uint32_t flags) {
  for (const auto& e : extras) {
    if (flags & e.bit) {
      plan.keys[plan.count++] = e.key;
      plan.extra_bits_tried |= e.bit;
    }
  }
}

}  // namespace

key_plan keys_to_try(int kind, std::uint32_t flags, bool paired) {
  key_plan plan{};
  const std::uint32_t text_mode = text_mode_of(flags);
  switch (kind) {
    case kind_text_dsa1024:
      if (text_mode == verify_flags::text_single_key) {
        add(plan, {4});
      } else if (text_mode == verify_flags::text_paired && !paired) {
        add(plan, {4, 2, 3});
      } else if (text_mode != 0) {
        add(plan, {2, 3});
      } else {
        add(plan, {2, 3, 1});
      }
      return plan;
    case kind_footer_dsa1024:
      add(plan, {2, 1, 3});
      return plan;
    case kind_text_dsa2048:
    case kind_footer_dsa2048:
    case kind_text_p256:
    case kind_footer_p256: {
      const bool p256 = kind == kind_text_p256 || kind == kind_footer_p256;
      if (p256) {
        add_extra(plan, k_extra_p256, flags);
      } else {
        add_extra(plan, k_extra_dsa2048, flags);
      }
      // Extra keys alone, when nothing else of the key group asks for more.
      if (plan.extra_bits_tried != 0 && (flags & verify_flags::key_group & ~plan.extra_bits_tried) == 0) return plan;
      if (p256) {
        if (text_mode != 0) {
          add(plan, {19});
        } else {
          add(plan, {19, 20, 21, 22, 25});
        }
      } else if (text_mode != 0) {
        add(plan, {8, 9, 10});
      } else {
        add(plan, {5, 6, 7, 11, 17, 18, 16});
      }
      return plan;
    }
    default:
      return plan;
  }
}

}  // namespace plx::root
