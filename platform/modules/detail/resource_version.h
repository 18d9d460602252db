// The VS_VERSIONINFO tree: nodes {wLength, wValueLength, wType, key, value, children}, each 32-bit aligned
// relative to the start of the block, read with every length checked against its parent.
// Pure functions over caller-owned bytes; safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/types.h"

namespace plx::platform::detail {

struct version_node {
  std::size_t offset = 0;        // of the node within the block
  std::size_t end = 0;           // offset just past the node (offset + wLength)
  std::wstring key;
  bool text = false;             // wType 1: the value is UTF-16 text, its length in characters
  std::size_t value_offset = 0;
  std::size_t value_bytes = 0;   // clamped to the node
  std::size_t value_units = 0;   // wValueLength as stored
  std::size_t children = 0;      // offset of the first child
};

// Reads the node at `offset`, which must lie within [0, limit). False when malformed.
bool read_version_node(const std::uint8_t* block, std::size_t limit, std::size_t offset, version_node& out);

// Calls `visit` for each direct child of `parent`; false when a child is malformed. `visit` returns false
// to stop early.
bool for_each_version_child(const std::uint8_t* block, const version_node& parent,
                            const std::function<bool(const version_node&)>& visit);

// Checks the whole tree below the root (key "VS_VERSION_INFO") of a block of `size` bytes, visiting every
// node; false when any part is malformed.
bool walk_version_tree(const std::uint8_t* block, std::size_t size,
                       const std::function<void(const version_node&)>& visit);

}  // namespace plx::platform::detail
