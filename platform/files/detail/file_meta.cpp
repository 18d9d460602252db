/*
 * Keeps the Windows metadata a host file system has no place for (attribute bits, case flags,
 * creation time) in extended attributes and merges it with what stat reports. Readers fall back to
 * values derived from stat when an attribute is missing or has the wrong size, so files created
 * directly on the host work too. Directory and link bits come from the host, whatever is stored.
 * Path and descriptor variants share the same encoding and can be mixed. The rest converts between
 * FILETIME and host time and derives volume serials.
 */
#include "platform/files/detail/file_meta.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <time.h>

#include <cerrno>
#include <cstring>

#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

constexpr const char* k_attr_name = "user.dorad.attributes";
constexpr const char* k_created_name = "user.dorad.created";
constexpr const char* k_case_name = "user.dorad.case_sensitivity";
// 1970-01-01 as a FILETIME: 11644473600 seconds since 1601, in units of 100 ns.
constexpr std::uint64_t k_unix_epoch = 116444736000000000ULL;

// The low byte comes first whatever the host's byte order, so 0x820 is stored as 20 08 00 00. The
// cast keeps the top byte from being shifted into the sign bit of an int.
std::uint32_t decode32(const unsigned char* b) {
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

struct encoded32 {
  unsigned char b[4];
};
encoded32 encode32(std::uint32_t v) {
  return {{static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
           static_cast<unsigned char>(v >> 24)}};
}

// Directory and reparse bits are added from the host's view. FILE_ATTRIBUTE_NORMAL is valid only
// alone, so it is reported just when no other bit is set.
DWORD derive(DWORD stored, const struct stat& st, bool link, bool link_to_dir) {
  DWORD a = stored & k_kept_attributes;
  if (link) {
    a |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (link_to_dir) a |= FILE_ATTRIBUTE_DIRECTORY;
    return a;
  }
  if (S_ISDIR(st.st_mode)) return a | FILE_ATTRIBUTE_DIRECTORY;
  return a == 0 ? FILE_ATTRIBUTE_NORMAL : a;
}

// Files the machine did not write through CreateFileW carry the archive bit, as a newly written file would.
DWORD stored_default(const struct stat& st) { return S_ISDIR(st.st_mode) ? 0 : FILE_ATTRIBUTE_ARCHIVE; }

}  // namespace

DWORD path_attributes(const std::filesystem::path& host) {
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  return path_attributes(host, st);
}

DWORD path_attributes(const std::filesystem::path& host, const struct stat& lst) {
  // A zero mode means the caller has no stat result. The other overload then calls lstat and comes
  // back with a real mode, so this does not loop.
  if (lst.st_mode == 0) return path_attributes(host);
  const struct stat& st = lst;
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    // stat follows the link, so a dangling link is reported without the directory bit.
    const bool dir = ::stat(host.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    return derive(0, st, true, dir);
  }
  unsigned char b[4];
  const ssize_t n = ::getxattr(host.c_str(), k_attr_name, b, sizeof(b));
  return derive(n == 4 ? decode32(b) : stored_default(st), st, false, false);
}

DWORD fd_attributes(int fd, const struct stat& st, bool link) {
  // No target is examined here, so unlike path_attributes a link never gets the directory bit.
  if (link || S_ISLNK(st.st_mode)) return derive(0, st, true, false);
  unsigned char b[4];
  const ssize_t n = ::fgetxattr(fd, k_attr_name, b, sizeof(b));
  return derive(n == 4 ? decode32(b) : stored_default(st), st, false, false);
}

// The compressed bit already stored survives the rewrite, as on Windows, where setting attributes
// does not change compression.
bool store_attributes(const std::filesystem::path& host, DWORD attributes) {
  unsigned char b[4];
  const DWORD kept = ::getxattr(host.c_str(), k_attr_name, b, sizeof(b)) == 4 ? decode32(b) & FILE_ATTRIBUTE_COMPRESSED : 0;
  const encoded32 e = encode32((attributes & k_stored_attributes) | kept);
  return ::setxattr(host.c_str(), k_attr_name, e.b, sizeof(e.b), 0) == 0;
}

bool store_attributes_fd(int fd, DWORD attributes) {
  unsigned char b[4];
  const DWORD kept = ::fgetxattr(fd, k_attr_name, b, sizeof(b)) == 4 ? decode32(b) & FILE_ATTRIBUTE_COMPRESSED : 0;
  const encoded32 e = encode32((attributes & k_stored_attributes) | kept);
  return ::fsetxattr(fd, k_attr_name, e.b, sizeof(e.b), 0) == 0;
}

// Unlike store_attributes_fd, ignores what is stored, so a compressed bit from earlier contents is
// not carried over.
bool store_new_attributes_fd(int fd, DWORD attributes) {
  const encoded32 e = encode32(attributes & k_stored_attributes);
  return ::fsetxattr(fd, k_attr_name, e.b, sizeof(e.b), 0) == 0;
}

bool store_compressed_fd(int fd, bool compressed) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  unsigned char b[4];
  // Starts from the default if nothing is stored; otherwise the new attribute would hide the
  // archive bit. Such a file becomes 0x20 | 0x800 = 0x820 before the mask.
  DWORD stored = ::fgetxattr(fd, k_attr_name, b, sizeof(b)) == 4 ? decode32(b) : stored_default(st);
  stored = compressed ? stored | FILE_ATTRIBUTE_COMPRESSED : stored & ~FILE_ATTRIBUTE_COMPRESSED;
  const encoded32 e = encode32(stored & k_kept_attributes);
  return ::fsetxattr(fd, k_attr_name, e.b, sizeof(e.b), 0) == 0;
}

// Gives a file or folder the compressed bit of its parent folder. It reports nothing to the
// caller, and links are left alone.
void inherit_compression(const std::filesystem::path& host) {
  const DWORD folder = path_attributes(host.parent_path());
  if (folder == INVALID_FILE_ATTRIBUTES || !(folder & FILE_ATTRIBUTE_COMPRESSED)) return;
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
  unsigned char b[4];
  const DWORD stored = ::getxattr(host.c_str(), k_attr_name, b, sizeof(b)) == 4 ? decode32(b) : stored_default(st);
  const encoded32 e = encode32((stored & k_kept_attributes) | FILE_ATTRIBUTE_COMPRESSED);
  ::setxattr(host.c_str(), k_attr_name, e.b, sizeof(e.b), 0);
}

DWORD case_flags_fd(int fd) {
  unsigned char b[4];
  return ::fgetxattr(fd, k_case_name, b, sizeof(b)) == 4 ? decode32(b) : 0;
}

bool store_case_flags_fd(int fd, DWORD flags) {
  // Zero is stored as no attribute at all, which case_flags_fd reads back as 0. Removing one that
  // is not there therefore counts as success.
  if (flags == 0) return ::fremovexattr(fd, k_case_name) == 0 || errno == ENODATA;
  const encoded32 e = encode32(flags);
  return ::fsetxattr(fd, k_case_name, e.b, sizeof(e.b), 0) == 0;
}

namespace {

// Without a birth time, the earlier of modification and status change is the best bound on when
// the file came into being.
std::uint64_t fallback_creation(const struct stat& st, std::uint64_t birth) {
  if (birth) return birth;
  const std::uint64_t m = filetime_from_timespec(st.st_mtim);
  const std::uint64_t c = filetime_from_timespec(st.st_ctim);
  return m < c ? m : c;
}

std::uint64_t birth_time(int dirfd, const char* path, int flags) {
  struct statx sx {};
  // statx may succeed without a birth time, so the returned mask has to be checked too. 0 stands
  // for unknown.
  if (::statx(dirfd, path, flags, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    struct timespec ts {static_cast<time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec)};
    return filetime_from_timespec(ts);
  }
  return 0;
}

}  // namespace

std::uint64_t creation_time_fd(int fd, const struct stat& st) {
  std::uint64_t v = 0;
  if (::fgetxattr(fd, k_created_name, &v, sizeof(v)) == sizeof(v)) return v;
  // AT_EMPTY_PATH with an empty path makes statx examine the descriptor itself.
  return fallback_creation(st, birth_time(fd, "", AT_EMPTY_PATH));
}

std::uint64_t creation_time_path(const std::filesystem::path& host, const struct stat& st) {
  std::uint64_t v = 0;
  if (::lgetxattr(host.c_str(), k_created_name, &v, sizeof(v)) == sizeof(v)) return v;
  return fallback_creation(st, birth_time(AT_FDCWD, host.c_str(), AT_SYMLINK_NOFOLLOW));
}

bool store_creation_time_fd(int fd, std::uint64_t filetime) {
  return ::fsetxattr(fd, k_created_name, &filetime, sizeof(filetime), 0) == 0;
}

bool store_creation_time_path(const std::filesystem::path& host, std::uint64_t filetime) {
  return ::setxattr(host.c_str(), k_created_name, &filetime, sizeof(filetime), 0) == 0;
}

// Drops what is below 100 ns: 1 s and 250 ns after 1970 is the epoch plus 10000002. Times before
// 1601 become 0.
std::uint64_t filetime_from_timespec(const struct timespec& ts) {
  const std::int64_t t = static_cast<std::int64_t>(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100;
  const std::int64_t v = t + static_cast<std::int64_t>(k_unix_epoch);
  return v < 0 ? 0 : static_cast<std::uint64_t>(v);
}

struct timespec timespec_from_filetime(std::uint64_t filetime) {
  const std::int64_t t = static_cast<std::int64_t>(filetime) - static_cast<std::int64_t>(k_unix_epoch);
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(t / 10000000LL);
  ts.tv_nsec = static_cast<long>((t % 10000000LL) * 100);
  // Division truncates towards zero, so times before 1970 can leave a negative remainder. One tick
  // before 1970 gives 0 s and -100 ns, which becomes -1 s and 999999900 ns.
  if (ts.tv_nsec < 0) {
    ts.tv_nsec += 1000000000L;
    ts.tv_sec -= 1;
  }
  return ts;
}

std::uint64_t host_now_filetime() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return filetime_from_timespec(ts);
}

DWORD volume_serial(wchar_t drive) {
  // FNV-1a over the computer name and the letter: the same machine always reports the same serial.
  std::uint32_t h = 2166136261u;
  // The multiplication is meant to wrap at 32 bits. Letters are upcased before mixing, so L'c' and
  // L'C' give the same serial.
  auto mix = [&h](std::uint32_t c) {
    h ^= c;
    h *= 16777619u;
  };
  for (wchar_t c : current_machine().profile().computer_name) mix(static_cast<std::uint32_t>(upcase(c)));
  mix(static_cast<std::uint32_t>(upcase(drive)));
  return h;
}

}  // namespace plx::platform::detail
