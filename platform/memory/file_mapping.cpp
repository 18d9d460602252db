/*
 * Implements Windows file mappings on top of mmap. A mapping handle owns a descriptor: a duplicate
 * of an open file's, an anonymous memfd, or a backing file that processes find by name and hold
 * with flock. Mapping a view looks up the handle, checks range and access, calls mmap and records
 * the view's start and length in a process-wide table. Unmapping, flushing and VirtualQuery work
 * from that table under its lock and need no mapping handle, so a view stays usable after its
 * handle is closed.
 */
#include "platform/memory/file_mapping.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/files/detail/file_object.h"
#include "platform/memory/detail/memory_image_regions.h"
#include "platform/volumes/detail/volume_space.h"
#include "platform/base/errors.h"
#include "platform/memory/memory_regions.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

using namespace plx::platform;
using namespace plx::platform::detail;

namespace {

// The object behind a mapping handle. It owns fd, so an early return that drops the last reference
// also closes the descriptor; backing is set only for named mappings.
class mapping_object : public object {
 public:
  // Each holder keeps a shared lock through its own open of the file, so the exclusive lock is
  // granted only when no other holder is left. Unlinking comes before close, while that lock still
  // keeps others from joining.
  ~mapping_object() override {
    if (fd >= 0) {
      // The last holder anywhere removes the backing file of a named mapping.
      if (!backing.empty() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(backing.c_str());
      ::close(fd);
    }
  }
  object_kind kind() const override { return object_kind::file_mapping; }
  int fd = -1;
  std::uint64_t size = 0;
  bool writable = false;  // the protection allows shared writes
  bool copy = false;      // PAGE_WRITECOPY: writes stay private
  std::string backing;
};

// What munmap needs besides the start address, which is the key in views().
struct view {
  std::size_t length;
};

// Guards the table returned by views(); hold it for as long as an iterator into the table is in
// use.
std::mutex g_views_lock;
// Keyed by start address and ordered, so that upper_bound can find the view around an inner
// address. Allocated once and never destroyed, so it remains usable during static destruction.
std::map<std::uintptr_t, view>& views() {
  static auto* v = new std::map<std::uintptr_t, view>;
  return *v;
}

HANDLE fail_handle(DWORD code) {
  SetLastError(code);
  return nullptr;
}

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Looks at the low byte only, which holds the page protection; SEC_ flags sit in higher bits and
// pass through.
bool valid_protect(DWORD p) {
  switch (p & 0xFF) {
    case PAGE_READONLY:
    case PAGE_READWRITE:
    case PAGE_WRITECOPY:
    case PAGE_EXECUTE_READ:
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY: return true;
    default: return false;
  }
}

// The backing file of a name: "Global\x" is machine-wide, everything else lives in the session's namespace.
std::string backing_file(const std::wstring& name) {
  std::wstring qualified;
  if (name.rfind(L"Global\\", 0) == 0) {
    qualified = L"Global\\" + upcase(name.substr(7));
  } else {
    const std::wstring local = name.rfind(L"Local\\", 0) == 0 ? name.substr(6) : name;
    qualified = L"Local\\" + std::to_wstring(current_machine().profile().session_id) + L"\\" + upcase(local);
  }
  std::string hex;
  char b[3];
  // Two hex digits per UTF-8 byte keep the name a single path component: a backslash becomes 5c, a
  // slash 2f.
  for (unsigned char c : to_utf8(qualified)) {
    std::snprintf(b, sizeof(b), "%02x", c);
    hex += b;
  }
  const auto dir = current_machine().root() / "objects";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return (dir / ("mapping-" + hex)).string();
}

// Opens (or creates when `create_size` is non-zero) the backing file and joins its holders.
int join_backing(const std::string& path, std::uint64_t create_size, bool& existed, DWORD& error) {
  // A file can be unlinked between open and flock, in which case the whole attempt starts over;
  // the limit keeps this from going on without end.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = ::open(path.c_str(), create_size ? (O_RDWR | O_CREAT | O_CLOEXEC) : (O_RDWR | O_CLOEXEC), 0644);
    if (fd < 0) {
      error = errno == ENOENT ? ERROR_FILE_NOT_FOUND : error_from_errno(errno);
      return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Nobody holds it: a new mapping, or the leftover of one whose holders are gone.
      struct stat a {}, b {};
      // The lock belongs to the inode, not the path. If the path now names another file or none,
      // later openers would never meet this lock, so holding it would join nobody.
      if (::fstat(fd, &a) != 0 || ::stat(path.c_str(), &b) != 0 || a.st_ino != b.st_ino) {
        ::close(fd);
        continue;  // unlinked by a departing holder meanwhile
      }
      // An opener needs a live mapping. Getting the exclusive lock proved there is none, so the
      // leftover is removed and the name counts as unknown.
      if (!create_size) {
        ::unlink(path.c_str());
        ::close(fd);
        error = ERROR_FILE_NOT_FOUND;
        return -1;
      }
      // Cutting to zero first discards a leftover's contents; growing again then yields zero
      // bytes, as a new mapping must have.
      if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(create_size)) != 0) {
        error = error_from_errno(errno);
        ::close(fd);
        return -1;
      }
      ::flock(fd, LOCK_SH);
      existed = false;
      return fd;
    }
    ::flock(fd, LOCK_SH);
    // The shared lock waits while a creator holds the exclusive one. The file may have been
    // unlinked during that wait, hence the same inode check.
    struct stat a {}, b {};
    if (::fstat(fd, &a) != 0 || ::stat(path.c_str(), &b) != 0 || a.st_ino != b.st_ino) {
      ::close(fd);
      continue;
    }
    existed = true;
    return fd;
  }
  error = ERROR_ACCESS_DENIED;
  return -1;
}

}  // namespace

HANDLE WINAPI CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD size_high,
                                 DWORD size_low, LPCWSTR name) {
  if (!valid_protect(protect) || (protect & SEC_IMAGE)) return fail_handle(ERROR_INVALID_PARAMETER);
  const DWORD page = protect & 0xFF;
  const bool writable = page == PAGE_READWRITE || page == PAGE_EXECUTE_READWRITE;
  // The two halves form one 64-bit size: high 1 and low 0 ask for 4 GiB. Zero means the file's
  // current size and is valid only with a file.
  const std::uint64_t requested = (static_cast<std::uint64_t>(size_high) << 32) | size_low;
  const bool inherit = security && security->bInheritHandle;
  auto m = std::make_shared<mapping_object>();
  m->writable = writable;
  m->copy = page == PAGE_WRITECOPY || page == PAGE_EXECUTE_WRITECOPY;
  m->access = SECTION_ALL_ACCESS;
  bool existed = false;

  if (file == INVALID_HANDLE_VALUE) {
    if (requested == 0) return fail_handle(ERROR_INVALID_PARAMETER);
    if (name && *name) {
      // A backslash is accepted only in names that start with one of the two namespace prefixes:
      // "A\B" is refused, "Local\A" is not.
      if (std::wstring(name).find(L'\\') != std::wstring::npos && std::wstring(name).rfind(L"Global\\", 0) != 0 &&
          std::wstring(name).rfind(L"Local\\", 0) != 0) {
        return fail_handle(ERROR_BAD_PATHNAME);
      }
      m->backing = backing_file(name);
      DWORD error = ERROR_SUCCESS;
      m->fd = join_backing(m->backing, requested, existed, error);
      if (m->fd < 0) return fail_handle(error);
    } else {
      // Unnamed memory needs no path: the kernel frees the memfd once its last descriptor and view
      // are gone.
      m->fd = ::memfd_create("section", MFD_CLOEXEC);
      if (m->fd < 0 || ::ftruncate(m->fd, static_cast<off_t>(requested)) != 0) {
        return fail_handle(error_from_errno(errno));
      }
    }
    struct stat st {};
    ::fstat(m->fd, &st);
    // Read back from the file rather than taken from the request, because an existing mapping
    // keeps the size its creator gave it.
    m->size = static_cast<std::uint64_t>(st.st_size);
  } else {
    auto f = lookup_file(file);
    if (!f) return nullptr;
    if (f->directory) return fail_handle(ERROR_ACCESS_DENIED);
    // Read access is needed for every kind of protection, write access only when views may write
    // through to the file.
    if (!(f->access & FILE_READ_DATA) || (writable && !(f->access & FILE_WRITE_DATA))) {
      return fail_handle(ERROR_ACCESS_DENIED);
    }
    struct stat st {};
    ::fstat(f->fd, &st);
    const std::uint64_t current = static_cast<std::uint64_t>(st.st_size);
    if (requested == 0 && current == 0) return fail_handle(ERROR_FILE_INVALID);
    if (requested > current) {
      // Only a writable section grows its file.
      if (!writable) return fail_handle(ERROR_NOT_ENOUGH_MEMORY);
      if (const DWORD rc = resize_handle_file(*f, requested, nullptr); rc != ERROR_SUCCESS) {
        return fail_handle(rc);
      }
    }
    m->size = requested ? requested : current;
    // The mapping gets a descriptor of its own, so the caller may close the file handle while the
    // mapping lives on.
    m->fd = ::fcntl(f->fd, F_DUPFD_CLOEXEC, 0);
    if (m->fd < 0) return fail_handle(error_from_errno(errno));
    // File-backed mappings are unnamed here: a name would need the file shared through the backing store.
    if (name && *name) return fail_handle(ERROR_NOT_SUPPORTED);
  }
  HANDLE h = insert_handle(m, inherit);
  if (!h) return nullptr;
  // Success is reported through the last error too: the handle is valid either way, and only
  // ERROR_ALREADY_EXISTS tells the caller that it joined an existing mapping.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE WINAPI OpenFileMappingW(DWORD desired_access, BOOL inherit, LPCWSTR name) {
  if (!name || !*name) return fail_handle(ERROR_INVALID_PARAMETER);
  auto m = std::make_shared<mapping_object>();
  m->backing = backing_file(name);
  bool existed = false;
  DWORD error = ERROR_SUCCESS;
  // A create size of 0 makes join_backing open without creating, so an unknown name fails with
  // ERROR_FILE_NOT_FOUND.
  m->fd = join_backing(m->backing, 0, existed, error);
  if (m->fd < 0) return fail_handle(error);
  struct stat st {};
  ::fstat(m->fd, &st);
  m->size = static_cast<std::uint64_t>(st.st_size);
  // The creator's page protection is not stored in the backing file, so write permission follows
  // from the access asked for here.
  m->writable = desired_access & FILE_MAP_WRITE;
  m->access = desired_access;
  HANDLE h = insert_handle(m, inherit);
  if (!h) return nullptr;
  SetLastError(ERROR_SUCCESS);
  return h;
}

LPVOID WINAPI MapViewOfFileEx(HANDLE mapping, DWORD desired_access, DWORD offset_high, DWORD offset_low,
                              SIZE_T bytes, LPVOID base_address) {
  auto m = lookup_handle_as<mapping_object>(mapping);
  if (!m) return fail_handle(ERROR_INVALID_HANDLE);
  const std::uint64_t offset = (static_cast<std::uint64_t>(offset_high) << 32) | offset_low;
  if (offset % k_allocation_granularity) return fail_handle(ERROR_MAPPED_ALIGNMENT);
  if (offset > m->size) return fail_handle(ERROR_ACCESS_DENIED);
  // Zero bytes means the rest of the mapping: with size 100000 and offset 65536 the view is 34464
  // bytes long. An offset equal to the size leaves nothing and is refused below.
  const std::uint64_t length = bytes ? bytes : m->size - offset;
  if (length == 0 || offset + length > m->size) return fail_handle(ERROR_ACCESS_DENIED);
  const bool write = desired_access & FILE_MAP_WRITE;
  // FILE_MAP_COPY shares its bit with SECTION_QUERY (part of FILE_MAP_ALL_ACCESS): alone it means copy-on-write.
  const bool copy = (desired_access & ~FILE_MAP_EXECUTE) == FILE_MAP_COPY;
  if (write && !m->writable && !copy) return fail_handle(ERROR_ACCESS_DENIED);
  if (!(desired_access & (FILE_MAP_READ | FILE_MAP_WRITE | FILE_MAP_COPY | FILE_MAP_EXECUTE))) {
    return fail_handle(ERROR_INVALID_PARAMETER);
  }
  int prot = PROT_READ;
  if (write || copy) prot |= PROT_WRITE;
  if (desired_access & FILE_MAP_EXECUTE) prot |= PROT_EXEC;
  // Private pages keep writes out of the file and out of other views, whether the view or the
  // mapping itself asked for copy-on-write.
  const int flags = (copy || m->copy) ? MAP_PRIVATE : MAP_SHARED;
  void* p = ::mmap(base_address, length, prot, flags | (base_address ? MAP_FIXED_NOREPLACE : 0), m->fd,
                   static_cast<off_t>(offset));
  if (p == MAP_FAILED) return fail_handle(base_address ? ERROR_INVALID_ADDRESS : ERROR_NOT_ENOUGH_MEMORY);
  // Kernels that do not know MAP_FIXED_NOREPLACE treat the address as a hint and may place the
  // view elsewhere; such a view is undone.
  if (base_address && p != base_address) {
    ::munmap(p, length);
    return fail_handle(ERROR_INVALID_ADDRESS);
  }
  std::lock_guard<std::mutex> g(g_views_lock);
  views()[reinterpret_cast<std::uintptr_t>(p)] = view{static_cast<std::size_t>(length)};
  return p;
}

LPVOID WINAPI MapViewOfFile(HANDLE mapping, DWORD desired_access, DWORD offset_high, DWORD offset_low,
                            SIZE_T bytes) {
  return MapViewOfFileEx(mapping, desired_access, offset_high, offset_low, bytes, nullptr);
}

BOOL WINAPI UnmapViewOfFile(LPCVOID base_address) {
  // Held across both munmap and erase. Another thread may be given the freed range at once, but it
  // must wait to record its view, so the erase cannot hit the new entry.
  std::lock_guard<std::mutex> g(g_views_lock);
  // Only the exact start of a view matches; an address inside one is refused.
  auto it = views().find(reinterpret_cast<std::uintptr_t>(base_address));
  if (it == views().end()) return fail(ERROR_INVALID_ADDRESS);
  ::munmap(const_cast<void*>(base_address), it->second.length);
  views().erase(it);
  return TRUE;
}

BOOL WINAPI FlushViewOfFile(LPCVOID base_address, SIZE_T bytes) {
  const auto addr = reinterpret_cast<std::uintptr_t>(base_address);
  std::lock_guard<std::mutex> g(g_views_lock);
  // upper_bound gives the first view that starts above the address, so the one before it is the
  // only candidate to contain it.
  auto it = views().upper_bound(addr);
  if (it == views().begin()) return fail(ERROR_INVALID_ADDRESS);
  --it;
  if (addr >= it->first + it->second.length) return fail(ERROR_INVALID_ADDRESS);
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // msync needs a page-aligned start. With 4096-byte pages, 0x20 bytes at 0x10010 become the range
  // 0x10000 to 0x10030; the end is clipped to the view.
  const std::uintptr_t start = addr & ~(page - 1);
  const std::uintptr_t end = bytes ? std::min(addr + bytes, it->first + it->second.length)
                                   : it->first + it->second.length;
  if (::msync(reinterpret_cast<void*>(start), end - start, MS_SYNC) != 0) return fail(error_from_errno(errno));
  return TRUE;
}

// Returns the number of bytes filled in, or 0 with ERROR_INVALID_PARAMETER when the buffer is too
// small or nothing is found.
SIZE_T WINAPI VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION buffer, SIZE_T length) {
  const auto refuse = [] {
    fail(ERROR_INVALID_PARAMETER);
    return SIZE_T{0};
  };
  if (!buffer || length < sizeof(MEMORY_BASIC_INFORMATION)) return refuse();
  const auto addr = reinterpret_cast<std::uintptr_t>(address);
  std::lock_guard<std::mutex> g(g_views_lock);
  auto it = views().upper_bound(addr);
  if (it != views().begin()) --it;
  // The end test covers an empty table; the lower bound test covers an address below the first
  // view, where the iterator was not moved back.
  if (it == views().end() || addr < it->first || addr >= it->first + it->second.length) {
    // Not a mapped view: a loaded module's image, or a private region of the process.
    if (!plx::platform::detail::query_unmapped_region(address, *buffer)) return refuse();
    return sizeof(MEMORY_BASIC_INFORMATION);
  }
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // The region runs from the queried page to the view's end, rounded up. For a view at 0x10000 of
  // length 0x1800, address 0x11004 gives base 0x11000 and size 0x1000 with 4096-byte pages.
  const std::uintptr_t start = addr & ~(page - 1);
  const std::uintptr_t end = (it->first + it->second.length + page - 1) & ~(page - 1);
  *buffer = MEMORY_BASIC_INFORMATION{};
  buffer->BaseAddress = reinterpret_cast<PVOID>(start);
  buffer->AllocationBase = reinterpret_cast<PVOID>(it->first);
  buffer->AllocationProtect = PAGE_READONLY;
  buffer->RegionSize = end - start;
  buffer->State = MEM_COMMIT;
  buffer->Protect = PAGE_READONLY;
  buffer->Type = MEM_MAPPED;
  return sizeof(MEMORY_BASIC_INFORMATION);
}
