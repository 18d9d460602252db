// GetFileVersionInfoSizeW, GetFileVersionInfoW and VerQueryValueW.
//
// The block handed to the caller is the raw VS_VERSIONINFO resource (UTF-16LE, as in the file) followed by a
// table of its text values converted to wide text of this build, so that VerQueryValueW can return wide
// strings pointing into the caller's block. All offsets in the table are relative to the block, so a copied
// block keeps working:
//   raw resource, padded to 4 | u32 'PXWV' | u32 count | count x {u32 value offset, u32 text offset,
//   u32 length in characters} | the texts, terminated
#include <cstring>
#include <vector>

#include "platform/modules/detail/module_table.h"
#include "platform/files/detail/paths.h"
#include "platform/modules/detail/resource_image.h"
#include "platform/modules/detail/resource_version.h"
#include "platform/base/errors.h"
#include "platform/modules/resources.h"
#include "platform/base/wide.h"

namespace detail = plx::platform::detail;

namespace {

constexpr std::uint32_t k_wide_magic = 0x56575850;  // "PXWV"

std::size_t align4(std::size_t v) { return (v + 3) & ~std::size_t{3}; }

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) { std::memcpy(&out[at], &v, 4); }
std::uint32_t get32(const std::uint8_t* b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b + at, 4);
  return v;
}

// The wide form of a text value: up to its first terminator.
std::wstring text_of(const std::uint8_t* block, const detail::version_node& n) {
  std::size_t bytes = 0;
  while (bytes + 2 <= n.value_bytes && (block[n.value_offset + bytes] | block[n.value_offset + bytes + 1]))
    bytes += 2;
  return plx::platform::from_utf16le(block + n.value_offset, bytes);
}

DWORD build_block(LPCWSTR file_name, std::vector<std::uint8_t>& out) {
  if (!file_name || !*file_name) return ERROR_INVALID_PARAMETER;
  detail::host_path host;
  if (const DWORD e = detail::windows_to_host(file_name, host); e != ERROR_SUCCESS) return e;
  if (!host.exists) return host.parent_exists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  std::shared_ptr<const detail::resource_image> image;
  if (const DWORD e = detail::load_resource_image(host.path, image); e != ERROR_SUCCESS) return e;
  detail::resource_key type, name;
  type.id = 16;
  name.id = VS_VERSION_INFO;
  DWORD error = ERROR_SUCCESS;
  const auto* entry = image->find(type, name, 0, error);
  if (!entry) return error;

  struct text_value {
    std::size_t value_offset;
    std::wstring text;
  };
  std::vector<text_value> texts;
  const bool ok = detail::walk_version_tree(entry->data, entry->size, [&](const detail::version_node& n) {
    if (n.text && n.value_units > 0) texts.push_back({n.value_offset, text_of(entry->data, n)});
  });
  if (!ok) return ERROR_INVALID_DATA;
  const std::size_t raw = entry->data[0] | (entry->data[1] << 8);

  std::size_t size = align4(raw) + 8 + texts.size() * 12;
  for (const auto& t : texts) size += (t.text.size() + 1) * sizeof(wchar_t);
  if (size > 0xFFFFFFFFu) return ERROR_INVALID_DATA;
  out.assign(size, 0);
  std::memcpy(out.data(), entry->data, raw);
  std::size_t table = align4(raw);
  put32(out, table, k_wide_magic);
  put32(out, table + 4, static_cast<std::uint32_t>(texts.size()));
  std::size_t text_at = table + 8 + texts.size() * 12;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto& t = texts[i];
    put32(out, table + 8 + i * 12, static_cast<std::uint32_t>(t.value_offset));
    put32(out, table + 12 + i * 12, static_cast<std::uint32_t>(text_at));
    put32(out, table + 16 + i * 12, static_cast<std::uint32_t>(t.text.size() + 1));
    std::memcpy(&out[text_at], t.text.c_str(), (t.text.size() + 1) * sizeof(wchar_t));
    text_at += (t.text.size() + 1) * sizeof(wchar_t);
  }
  return ERROR_SUCCESS;
}

}  // namespace

DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR file_name, LPDWORD handle) {
  if (handle) *handle = 0;
  std::vector<std::uint8_t> block;
  if (const DWORD e = build_block(file_name, block); e != ERROR_SUCCESS) {
    SetLastError(e);
    return 0;
  }
  return static_cast<DWORD>(block.size());
}

BOOL WINAPI GetFileVersionInfoW(LPCWSTR file_name, DWORD, DWORD size, LPVOID data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::uint8_t> block;
  if (const DWORD e = build_block(file_name, block); e != ERROR_SUCCESS) {
    SetLastError(e);
    return FALSE;
  }
  if (size < block.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(data, block.data(), block.size());
  return TRUE;
}

BOOL WINAPI VerQueryValueW(LPCVOID block, LPCWSTR sub_block, LPVOID* buffer, UINT* length) {
  if (!block || !sub_block || !buffer || !length) return FALSE;
  const auto* b = static_cast<const std::uint8_t*>(block);
  // The root's own length bounds every read, as the block came from GetFileVersionInfoW.
  const std::size_t size = b[0] | (b[1] << 8);
  detail::version_node node;
  if (!detail::read_version_node(b, size, 0, node)) return FALSE;

  std::wstring_view path(sub_block);
  while (!path.empty()) {
    const auto start = path.find_first_not_of(L'\\');
    if (start == std::wstring_view::npos) break;
    path.remove_prefix(start);
    const auto part = path.substr(0, path.find(L'\\'));
    path.remove_prefix(part.size());
    bool found = false;
    detail::version_node child;
    detail::for_each_version_child(b, node, [&](const detail::version_node& c) {
      if (!plx::platform::iequals(c.key, part)) return true;
      child = c;
      found = true;
      return false;
    });
    if (!found) return FALSE;
    node = child;
  }

  if (!node.text) {
    if (node.value_bytes == 0) return FALSE;
    *buffer = const_cast<std::uint8_t*>(b + node.value_offset);
    *length = static_cast<UINT>(node.value_bytes);
    return TRUE;
  }
  const std::size_t table = align4(size);
  if (get32(b, table) != k_wide_magic) return FALSE;
  const std::size_t count = get32(b, table + 4);
  for (std::size_t i = 0; i < count; ++i) {
    if (get32(b, table + 8 + i * 12) != node.value_offset) continue;
    *buffer = const_cast<std::uint8_t*>(b + get32(b, table + 12 + i * 12));
    *length = get32(b, table + 16 + i * 12);
    return TRUE;
  }
  // A text node without a value (a StringTable or StringFileInfo header): nothing to return.
  static const wchar_t empty[1] = {0};
  if (node.value_units == 0) {
    *buffer = const_cast<wchar_t*>(empty);
    *length = 0;
    return TRUE;
  }
  return FALSE;
}
