#include "platform/modules/detail/resource_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cwchar>

#include "platform/base/errors.h"
#include "platform/locales/thread_locales.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

resource_key resource_key::from_api(LPCWSTR value) {
  resource_key k;
  if (is_int_resource(value)) {
    k.id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(value));
    return k;
  }
  if (value[0] == L'#') {
    // "#123" names the id 123, as Windows' loader reads it.
    DWORD n = 0;
    const wchar_t* p = value + 1;
    while (*p >= L'0' && *p <= L'9' && n <= 0xFFFF) n = n * 10 + static_cast<DWORD>(*p++ - L'0');
    if (*p == 0 && p != value + 1 && n <= 0xFFFF) {
      k.id = static_cast<WORD>(n);
      return k;
    }
  }
  k.is_name = true;
  k.name = upcase(value);
  return k;
}

bool resource_key::matches(const resource_key& other) const {
  if (is_name != other.is_name) return false;
  return is_name ? name == other.name : id == other.id;
}

const resource_entry* resource_image::find(const resource_key& type, const resource_key& name, WORD language,
                                           DWORD& error) const {
  if (entries_.empty()) {
    error = ERROR_RESOURCE_DATA_NOT_FOUND;
    return nullptr;
  }
  std::vector<const resource_entry*> candidates;
  bool type_seen = false;
  for (const auto& e : entries_) {
    if (!e.type.matches(type)) continue;
    type_seen = true;
    if (e.name.matches(name)) candidates.push_back(&e);
  }
  if (candidates.empty()) {
    error = type_seen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
    return nullptr;
  }
  auto with = [&](WORD lang) -> const resource_entry* {
    for (const auto* e : candidates)
      if (e->language == lang) return e;
    return nullptr;
  };
  if (language != 0) {
    if (const auto* e = with(language)) return e;
    error = ERROR_RESOURCE_LANG_NOT_FOUND;
    return nullptr;
  }
  const WORD ui = GetThreadUILanguage();
  const WORD order[] = {ui, static_cast<WORD>(ui & 0x3FF), 0x0000, 0x0400, 0x0800, 0x0409};
  for (WORD lang : order)
    if (const auto* e = with(lang)) return e;
  return candidates.front();
}

const std::vector<std::wstring>* resource_image::string_block(const resource_entry& entry) const {
  std::lock_guard lock(strings_mutex_);
  auto& slot = strings_[&entry];
  if (slot) return slot.get();
  auto block = std::make_unique<std::vector<std::wstring>>();
  std::size_t at = 0;
  for (int i = 0; i < 16; ++i) {
    if (entry.size - at < 2) return nullptr;
    const std::size_t count = entry.data[at] | (entry.data[at + 1] << 8);
    at += 2;
    if ((entry.size - at) / 2 < count) return nullptr;
    block->push_back(from_utf16le(entry.data + at, count * 2));
    at += count * 2;
  }
  slot = std::move(block);
  return slot.get();
}

DWORD load_resource_image(const std::filesystem::path& host, std::shared_ptr<const resource_image>& out) {
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    return err == ENOENT || err == ENOTDIR ? ERROR_FILE_NOT_FOUND : error_from_errno(err);
  }
  struct closer {
    int fd;
    ~closer() { ::close(fd); }
  } guard{fd};

  unsigned char magic[4] = {};
  if (::pread(fd, magic, sizeof magic, 0) != static_cast<ssize_t>(sizeof magic)) return ERROR_BAD_EXE_FORMAT;
  if (magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F') {
    std::vector<std::uint8_t> blob;
    bool found = false;
    if (const DWORD e = read_elf_section(fd, ".plxrsrc", blob, found); e != ERROR_SUCCESS) return e;
    if (!found) {
      out = std::make_shared<const resource_image>(std::vector<std::uint8_t>{}, std::vector<resource_entry>{});
      return ERROR_SUCCESS;
    }
    return parse_resource_blob(std::move(blob), out);
  }
  if (magic[0] != 'M' || magic[1] != 'Z') return ERROR_BAD_EXE_FORMAT;
  std::vector<std::uint8_t> file;
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(file.size()));
    if (n < 0) return error_from_errno(errno);
    if (n == 0) break;
    file.insert(file.end(), chunk, chunk + n);
  }
  return parse_pe_resources(std::move(file), out);
}

}  // namespace plx::platform::detail
