// The key sets of signed footers: each set number names the public keys, from the built-in key table, that a
// footer signed for that set may be verified with, DSA keys first and then P-256 keys, each list in the order
// they are tried.
//
// Constant tables; safe from any thread.
#pragma once

#include <span>

namespace plx::lumic {

struct key_set {
  std::span<const int> dsa_keys;  // numbers of the key table, 2048-bit groups with 256-bit q
  std::span<const int> ec_keys;   // numbers of the key table, P-256 points
};

// Sets 0 to 5 and 7 to 10; any other number throws exceptions::error 87 "Unknown DSA key!".
key_set get_key_set(int number);

}  // namespace plx::lumic
