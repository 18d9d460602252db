#include "products/signed_footer/key_sets.h"

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"

namespace plx::lumic {

namespace {

// Key numbers 5 to 18 are the DSA keys of 2048 bits with a 256-bit q, 19 to 28 the P-256 keys.
constexpr int kDsa0[] = {5, 6, 7, 11, 12};
constexpr int kEc0[] = {19, 20, 21};
constexpr int kDsa1[] = {5, 6, 7};
constexpr int kEc1[] = {19, 20, 21};
constexpr int kDsa2[] = {8, 9, 10};
constexpr int kEc2[] = {22, 23, 24};
constexpr int kDsa3[] = {11, 12, 13};
constexpr int kEc3[] = {25, 26, 27};
constexpr int kDsa4[] = {14, 15, 16};
constexpr int kEc4[] = {19, 25, 28};
constexpr int kDsa5[] = {16, 17, 18};
constexpr int kEc5[] = {20, 26, 28};
constexpr int kDsa7[] = {5, 6};
constexpr int kEc7[] = {19, 20};
constexpr int kEc8[] = {21};
constexpr int kEc9[] = {22};
constexpr int kDsa10[] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
constexpr int kEc10[] = {19, 20, 21, 22, 23, 24, 25, 26, 27, 28};

}  // namespace

key_set get_key_set(int number) {
  switch (number) {
    case 0: return {kDsa0, kEc0};
    case 1: return {kDsa1, kEc1};
    case 2: return {kDsa2, kEc2};
    case 3: return {kDsa3, kEc3};
    case 4: return {kDsa4, kEc4};
    case 5: return {kDsa5, kEc5};
    case 7: return {kDsa7, kEc7};
    case 8: return {{}, kEc8};
    case 9: return {{}, kEc9};
    case 10: return {kDsa10, kEc10};
    default: throw exceptions::error(ERROR_INVALID_PARAMETER, "Unknown DSA key!");
  }
}

}  // namespace plx::lumic
