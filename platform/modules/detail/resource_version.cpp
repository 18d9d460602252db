#include "platform/modules/detail/resource_version.h"

#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

std::size_t rd16(const std::uint8_t* b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::size_t align4(std::size_t v) { return (v + 3) & ~std::size_t{3}; }

constexpr int k_max_depth = 8;

bool walk(const std::uint8_t* block, const version_node& node, int depth,
          const std::function<void(const version_node&)>& visit) {
  visit(node);
  if (depth == k_max_depth) return node.children >= node.end;
  return for_each_version_child(block, node, [&](const version_node& child) {
    return walk(block, child, depth + 1, visit);
  });
}

}  // namespace

bool read_version_node(const std::uint8_t* block, std::size_t limit, std::size_t offset, version_node& out) {
  if (offset > limit || limit - offset < 6) return false;
  const std::size_t length = rd16(block, offset);
  if (length < 6 || length > limit - offset) return false;
  out.offset = offset;
  out.end = offset + length;
  out.value_units = rd16(block, offset + 2);
  const std::size_t type = rd16(block, offset + 4);
  if (type > 1) return false;
  out.text = type == 1;
  std::size_t at = offset + 6;
  std::size_t key_end = at;
  while (key_end + 2 <= out.end && rd16(block, key_end) != 0) key_end += 2;
  if (key_end + 2 > out.end) return false;  // unterminated key
  out.key = from_utf16le(block + at, key_end - at);
  out.value_offset = std::min(align4(key_end + 2), out.end);
  const std::size_t wanted = out.text ? out.value_units * 2 : out.value_units;
  out.value_bytes = std::min(wanted, out.end - out.value_offset);
  out.children = align4(out.value_offset + out.value_bytes);
  return true;
}

bool for_each_version_child(const std::uint8_t* block, const version_node& parent,
                            const std::function<bool(const version_node&)>& visit) {
  std::size_t at = parent.children;
  while (at < parent.end && parent.end - at >= 6) {
    version_node child;
    if (!read_version_node(block, parent.end, at, child)) return false;
    if (!visit(child)) return false;
    at = align4(child.end);  // every node is at least 6 bytes long, so this always advances
  }
  return true;
}

bool walk_version_tree(const std::uint8_t* block, std::size_t size,
                       const std::function<void(const version_node&)>& visit) {
  version_node root;
  if (!read_version_node(block, size, 0, root) || root.key != L"VS_VERSION_INFO") return false;
  return walk(block, root, 0, visit);
}

}  // namespace plx::platform::detail
