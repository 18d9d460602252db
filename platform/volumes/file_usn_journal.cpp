// The change journal: per-volume journal state in the machine root, per-file USN stamps in an extended
// attribute of the host file, and the file-system controls over them.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <optional>
#include <random>

#include "platform/files/detail/file_meta.h"
#include "platform/files/detail/file_object.h"
#include "platform/machine/detail/host_file_lock.h"
#include "platform/volumes/detail/usn_journal.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/volumes/disk_controls.h"
#include "platform/volumes/usn_journal.h"

namespace plx::platform::detail {
namespace {

namespace fs = std::filesystem;

// Linux lets a file's owner set attributes in the "user." namespace without extra rights; the
// stamp lives on the host file itself, so it goes along when the file is renamed.
constexpr const char* k_stamp_name = "user.dorad.usn";
constexpr USN k_max_usn = 0x7FFFFFFFFFFF0000;

// What a file's USN was given for: the journal, and the file's size and modification time at that moment, so
// that changes made from outside the machine are seen too.
struct usn_stamp {
  // The struct is stored and read back as raw bytes, so its layout is the format of the attribute.
  // An attribute of another size counts as no stamp.
  std::uint64_t journal_id;
  std::int64_t usn;
  std::int64_t size;
  std::int64_t mtime_sec;
  std::int64_t mtime_nsec;
};

// Kept on disk as one line of four numbers in this order. An id of 0 means that no journal has
// been created yet; next is the USN the next record will get.
struct journal_state {
  std::uint64_t id = 0;
  USN next = 0;
  std::uint64_t maximum_size = 0;
  std::uint64_t allocation_delta = 0;
};

// Lower-casing the letter gives "C" and "c" the same state file, usn_journal_c.
fs::path journal_file(wchar_t drive) {
  return current_machine().root() / ("usn_journal_" + std::string(1, static_cast<char>(std::towlower(drive))));
}

// The machine-wide lock of the journals, held for one read-modify-write of a state.
class journal_lock : public host_file_lock {
 public:
  journal_lock() : host_file_lock(current_machine().root() / "usn_journal.lock") {}
};

// A missing, short or unreadable state file gives nullopt, which callers treat as "no active
// journal". It takes no lock itself: the caller must hold journal_lock.
std::optional<journal_state> read_journal(wchar_t drive) {
  std::ifstream in(journal_file(drive));
  journal_state state;
  if (!(in >> state.id >> state.next >> state.maximum_size >> state.allocation_delta)) return std::nullopt;
  return state;
}

// The new state goes to a neighbouring file that is then renamed over the old one, so a failed
// write leaves the old state in place. The temporary name is fixed, so the caller must hold
// journal_lock.
bool write_journal(wchar_t drive, const journal_state& state) {
  const fs::path path = journal_file(drive);
  const fs::path temporary = path.string() + ".tmp";
  {
    // The inner scope closes the stream before the rename.
    std::ofstream out(temporary, std::ios::trunc);
    out << state.id << ' ' << state.next << ' ' << state.maximum_size << ' ' << state.allocation_delta << '\n';
    if (!out.flush()) return false;
  }
  return ::rename(temporary.c_str(), path.c_str()) == 0;
}

// Bytes of a record with its name, rounded up to a multiple of 8 and never less than the fixed
// struct. If the name starts at byte 60 and a character takes 2 bytes, the 8 characters of
// "data.bin" end at 76 and the length is 80. The same length is the step by which the journal's
// next USN advances.
std::uint32_t record_length(std::size_t name_chars) {
  const std::size_t bytes = offsetof(USN_RECORD_V2, FileName) + name_chars * sizeof(wchar_t);
  return static_cast<std::uint32_t>(std::max(sizeof(USN_RECORD_V2), (bytes + 7) & ~std::size_t{7}));
}

// The stamp holds only for the journal that gave it and while size and modification time are the
// same to the nanosecond. A USN of 0 never matches, as 0 stands for "none".
bool stamp_matches(const usn_stamp& stamp, const journal_state& journal, const struct stat& st) {
  return stamp.journal_id == journal.id && stamp.size == st.st_size && stamp.mtime_sec == st.st_mtim.tv_sec &&
         stamp.mtime_nsec == st.st_mtim.tv_nsec && stamp.usn > 0;
}

// The file's USN in the drive's journal: its stamp while the file is unchanged, else (or with `close_record`) a
// new one at the journal's end. 0 when the drive has no journal.
DWORD file_usn(file_object& file, bool close_record, const std::wstring& name, USN& usn) {
  // Held from reading the state to storing the stamp, so that two callers cannot be given the same
  // USN.
  journal_lock lock;
  std::optional<journal_state> journal = read_journal(file.drive);
  // Without a journal a plain query succeeds with USN 0, while a close record has nowhere to go
  // and fails.
  if (!journal) {
    usn = 0;
    return close_record ? ERROR_JOURNAL_NOT_ACTIVE : ERROR_SUCCESS;
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return error_from_errno(errno);
  usn_stamp stamp{};
  // A close record skips the stamp and takes a new USN even when the file has not changed.
  if (!close_record && ::fgetxattr(file.fd, k_stamp_name, &stamp, sizeof(stamp)) == sizeof(stamp) &&
      stamp_matches(stamp, *journal, st)) {
    usn = stamp.usn;
    return ERROR_SUCCESS;
  }
  // USNs work like byte offsets: if next is 65536 and the record takes 80 bytes, this file gets
  // 65536 and the following record 65616.
  usn = journal->next;
  journal->next += record_length(name.size());
  // The advanced state is stored before the stamp. Stopping between the two wastes a USN; the
  // other order could hand one out twice.
  if (!write_journal(file.drive, *journal)) return ERROR_WRITE_FAULT;
  // Setting an extended attribute leaves the modification time alone, so the stamp does not
  // invalidate itself.
  stamp = usn_stamp{journal->id, usn, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  // A file whose stamp cannot be kept gets a new USN at its next query, which only makes it look changed.
  ::fsetxattr(file.fd, k_stamp_name, &stamp, sizeof(stamp), 0);
  return ERROR_SUCCESS;
}

// The inode number of the containing directory, matching the inode used as the file's own
// reference; 0 when the directory cannot be examined.
std::uint64_t parent_reference(const fs::path& host) {
  struct stat st {};
  return ::stat(host.parent_path().c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

// Serves one drive. The access asked for in open decides what the later calls may do: until open
// has granted writing, flush and journal creation are refused.
class volume_journal_device : public simulated_device {
 public:
  explicit volume_journal_device(wchar_t drive) : drive_(drive) {}

  DWORD open(DWORD desired_access, DWORD) override {
    const machine_profile& profile = current_machine().profile();
    // Reading the volume's attributes (its disk extents) needs no rights, as on Windows.
    const bool attributes_only = (desired_access & ~(FILE_READ_ATTRIBUTES | SYNCHRONIZE)) == 0;
    if (!attributes_only && (!profile.user_is_admin || !profile.elevated)) return ERROR_ACCESS_DENIED;
    // Any one of these bits is enough; MAXIMUM_ALLOWED counts as writing because the opener has
    // passed the administrator check by then.
    writable_ = desired_access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | MAXIMUM_ALLOWED);
    return ERROR_SUCCESS;
  }

  // Writes the drive's data through to the host's disk.
  DWORD flush() const {
    if (!writable_) return ERROR_ACCESS_DENIED;
    // syncfs takes any descriptor on the file system, so the drive's root directory opened for
    // reading will do. It flushes the whole host file system that holds the drive.
    const int fd = ::open(current_machine().drive_root(drive_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return error_from_errno(errno);
    const int rc = ::syncfs(fd);
    // Saved because close may overwrite errno.
    const int saved = errno;
    ::close(fd);
    return rc == 0 ? ERROR_SUCCESS : error_from_errno(saved);
  }

  DWORD io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                   DWORD& bytes_returned) override {
    // Cleared first, so that every failing path reports no bytes.
    bytes_returned = 0;
    switch (code) {
      case IOCTL_STORAGE_GET_DEVICE_NUMBER: {
        if (out_size < sizeof(STORAGE_DEVICE_NUMBER)) return ERROR_INSUFFICIENT_BUFFER;
        const Json::Value& disk = current_machine().profile().document["system_disk_number"];
        STORAGE_DEVICE_NUMBER number{FILE_DEVICE_DISK, 0, 1};
        // Only drive C takes the number from the profile; other drives, or a profile without an
        // unsigned number there, answer disk 0. The comparison relies on volume_device passing the
        // letter in upper case.
        if (drive_ == L'C' && disk.isUInt()) number.DeviceNumber = disk.asUInt();
        std::memcpy(out, &number, sizeof number);
        bytes_returned = sizeof number;
        return ERROR_SUCCESS;
      }
      case IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS: return disk_extents(out, out_size, bytes_returned);
      case FSCTL_QUERY_USN_JOURNAL: {
        if (out_size < sizeof(USN_JOURNAL_DATA_V0)) return ERROR_INSUFFICIENT_BUFFER;
        journal_lock lock;
        const std::optional<journal_state> journal = read_journal(drive_);
        if (!journal) return ERROR_JOURNAL_NOT_ACTIVE;
        // The values follow the struct's field order. First and lowest valid USN are 0, and next
        // is the value the following record will receive.
        USN_JOURNAL_DATA_V0 data{journal->id, 0, journal->next, 0, k_max_usn, journal->maximum_size,
                                 journal->allocation_delta};
        std::memcpy(out, &data, sizeof(data));
        bytes_returned = sizeof(data);
        return ERROR_SUCCESS;
      }
      case FSCTL_CREATE_USN_JOURNAL: {
        if (!writable_) return ERROR_ACCESS_DENIED;
        if (!in || in_size < sizeof(CREATE_USN_JOURNAL_DATA)) return ERROR_INVALID_PARAMETER;
        CREATE_USN_JOURNAL_DATA request;
        // Copied out because the caller's buffer need not be aligned for the struct.
        std::memcpy(&request, in, sizeof(request));
        journal_lock lock;
        // An active journal keeps its identity and its USNs; only its sizes change.
        journal_state journal = read_journal(drive_).value_or(journal_state{});
        if (journal.id == 0) {
          // Two 32-bit draws fill the 64 bits, and the set low bit keeps the id from being 0, the
          // mark of a missing journal.
          journal.id = std::random_device{}() | (std::uint64_t{std::random_device{}()} << 32) | 1;
          // Starting above 0 keeps 0 free to mean "no USN", which stamp_matches relies on.
          journal.next = 0x10000;
        }
        journal.maximum_size = request.MaximumSize;
        journal.allocation_delta = request.AllocationDelta;
        return write_journal(drive_, journal) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
      }
      default:
        return ERROR_INVALID_FUNCTION;
    }
  }

 private:
  // One extent: the whole drive on the system disk.
  DWORD disk_extents(void* out, DWORD out_size, DWORD& bytes_returned) const {
    if (out_size < sizeof(VOLUME_DISK_EXTENTS)) return ERROR_INSUFFICIENT_BUFFER;
    const Json::Value& disk = current_machine().profile().document["system_disk_number"];
    VOLUME_DISK_EXTENTS extents{};
    extents.NumberOfDiskExtents = 1;
    extents.Extents[0].DiskNumber = disk.isUInt() ? disk.asUInt() : 0;
    extents.Extents[0].StartingOffset.QuadPart = 0x100000;
    struct statvfs vfs {};
    // The block count is in units of f_frsize: 1000 blocks of 4096 bytes give 4096000. If the call
    // fails, the length stays 0 and the request still succeeds.
    if (::statvfs(current_machine().drive_root(drive_).c_str(), &vfs) == 0) {
      extents.Extents[0].ExtentLength.QuadPart = static_cast<LONGLONG>(vfs.f_blocks) * static_cast<LONGLONG>(vfs.f_frsize);
    }
    std::memcpy(out, &extents, sizeof extents);
    bytes_returned = sizeof extents;
    return ERROR_SUCCESS;
  }

  wchar_t drive_;
  bool writable_ = false;
};

}  // namespace

// Dropping the stamp makes the next query give a new USN. This catches changes that size and time
// may not show, such as a rename or a rewrite within one clock tick. No lock is taken and the
// journal is not touched; a file without a stamp is left as it is.
void usn_file_changed(int fd) noexcept {
  if (fd >= 0) ::fremovexattr(fd, k_stamp_name);
}

// Acts on a symbolic link itself, not on its target.
void usn_path_changed(const fs::path& host) noexcept { ::lremovexattr(host.c_str(), k_stamp_name); }

DWORD usn_file_control(file_object& file, DWORD code, const void*, DWORD, void* out, DWORD out_size,
                       DWORD& bytes_returned) {
  bytes_returned = 0;
  switch (code) {
    case FSCTL_WRITE_USN_CLOSE_RECORD: {
      // Checked before file_usn runs, so a buffer that is too small uses up no USN.
      if (out_size < sizeof(USN)) return ERROR_INSUFFICIENT_BUFFER;
      USN usn = 0;
      const DWORD rc = file_usn(file, true, file.host_path().filename().wstring(), usn);
      if (rc != ERROR_SUCCESS) return rc;
      std::memcpy(out, &usn, sizeof(usn));
      bytes_returned = sizeof(usn);
      return ERROR_SUCCESS;
    }
    case FSCTL_READ_FILE_USN_DATA: {
      const fs::path host = file.host_path();
      if (host.empty()) return ERROR_FILE_NOT_FOUND;
      const std::wstring name = host.filename().wstring();
      const std::uint32_t length = record_length(name.size());
      if (out_size < length) return ERROR_INSUFFICIENT_BUFFER;
      USN usn = 0;
      const DWORD rc = file_usn(file, false, name, usn);
      if (rc != ERROR_SUCCESS) return rc;
      struct stat st {};
      if (::fstat(file.fd, &st) != 0) return error_from_errno(errno);
      // Clears the fields not set below and the padding after the name.
      std::memset(out, 0, length);
      auto* record = static_cast<USN_RECORD_V2*>(out);
      record->RecordLength = length;
      record->MajorVersion = 2;
      record->FileReferenceNumber = static_cast<std::uint64_t>(st.st_ino);
      record->ParentFileReferenceNumber = parent_reference(host);
      record->Usn = usn;
      // The time of this query, not of the file's last change.
      record->TimeStamp.QuadPart = static_cast<LONGLONG>(current_machine().now_filetime());
      record->FileAttributes = fd_attributes(file.fd, st, file.link);
      // Counted in bytes. The name has no terminating zero, so readers must go by this length.
      record->FileNameLength = static_cast<WORD>(name.size() * sizeof(wchar_t));
      record->FileNameOffset = static_cast<WORD>(offsetof(USN_RECORD_V2, FileName));
      std::memcpy(record->FileName, name.data(), name.size() * sizeof(wchar_t));
      bytes_returned = length;
      return ERROR_SUCCESS;
    }
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

// Compares letters without regard to case and returns null for a drive the profile does not list.
// Each call makes a new device, so the write permission of one open does not reach another.
std::shared_ptr<simulated_device> volume_device(wchar_t letter) {
  const wchar_t drive = static_cast<wchar_t>(std::towupper(letter));
  for (const wchar_t present : current_machine().profile().drives) {
    if (static_cast<wchar_t>(std::towupper(present)) == drive) return std::make_shared<volume_journal_device>(drive);
  }
  return nullptr;
}

// Devices of other kinds have nothing to flush and report success.
DWORD flush_device(simulated_device& device) {
  const auto* volume = dynamic_cast<const volume_journal_device*>(&device);
  return volume ? volume->flush() : ERROR_SUCCESS;
}

}  // namespace plx::platform::detail
