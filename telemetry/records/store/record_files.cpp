#include "telemetry/records/store/record_files.h"

#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"

namespace plx::serialization {

namespace {

constexpr DWORD k_lock_length = 0xFFFFFFFF;
constexpr std::size_t k_largest_32 = 0xFFFFFFFF;
constexpr char k_no_file[] = "No file was attached to SimpleFileOutputStream object";

std::string narrow(const std::wstring& text) { return strings::ToUtf8(text); }

int last_error() { return static_cast<int>(GetLastError()); }

}  // namespace

in_file_stream::~in_file_stream() { Close(); }

void in_file_stream::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  OVERLAPPED at{};
  UnlockFileEx(handle_, 0, k_lock_length, 0, &at);
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

void in_file_stream::Open(const std::wstring& path) {
  Close();
  file_name_ = path;
  size_ = unknown_size;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw exceptions::error(last_error(), ("Cannot open '" + narrow(path) + "' file for reading.").c_str());
  }
  OVERLAPPED at{};
  if (!LockFileEx(file, 0, 0, k_lock_length, 0, &at)) {
    const int code = last_error();
    CloseHandle(file);
    throw exceptions::error(exceptions::error_formatted, code, "Cannot lock '{}', file for reading.", narrow(path));
  }
  handle_ = file;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(handle_, &size)) size_ = static_cast<std::uint64_t>(size.QuadPart);
}

void in_file_stream::require_file() const {
  if (handle_ == INVALID_HANDLE_VALUE) throw exceptions::error(k_no_file);
}

void in_file_stream::Read(void* destination, std::size_t count) {
  if (!destination || count == 0) return;
  require_file();
  const std::string failed = "Cannot read data from '" + narrow(file_name_) + "' file";
  auto* out = static_cast<std::uint8_t*>(destination);
  while (count > 0) {
    const DWORD chunk = static_cast<DWORD>(count < 0x40000000 ? count : 0x40000000);
    DWORD got = 0;
    if (!ReadFile(handle_, out, chunk, &got, nullptr)) throw exceptions::error(last_error(), failed.c_str());
    if (got != chunk) throw exceptions::error(failed);
    out += got;
    count -= got;
  }
}

std::size_t in_file_stream::Remaining() const {
  require_file();
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(handle_, LARGE_INTEGER{}, &position, FILE_CURRENT)) {
    throw exceptions::error(last_error(), ("Cannot read position of '" + narrow(file_name_) + "' file").c_str());
  }
  const auto at = static_cast<std::uint64_t>(position.QuadPart);
  if (size_ == unknown_size || at > size_) return k_largest_32;
  const std::uint64_t left = size_ - at;
  return left > k_largest_32 ? k_largest_32 : static_cast<std::size_t>(left);
}

std::size_t in_file_stream::Size() const {
  return size_ > k_largest_32 ? k_largest_32 : static_cast<std::size_t>(size_);
}

}  // namespace plx::serialization

namespace plx::tolbin_client {

namespace {

std::wstring join(const std::wstring& dir, const std::wstring& name) {
  return name.empty() ? dir : dir + L"\\" + name;
}

class file_handle {
 public:
  explicit file_handle(HANDLE h) : h_(h) {}
  ~file_handle() {
    if (valid()) CloseHandle(h_);
  }
  file_handle(const file_handle&) = delete;
  file_handle& operator=(const file_handle&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

}  // namespace

bool CreateFolder(const std::wstring& dir, const std::wstring& name) {
  const std::wstring path = join(dir, name);
  if (CreateDirectoryW(path.c_str(), nullptr)) return true;
  return GetLastError() == ERROR_ALREADY_EXISTS;
}

std::vector<std::uint8_t> ReadWholeFile(const std::wstring& dir, const std::wstring& name) {
  const file_handle file(CreateFileW(join(dir, name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return {};
  LARGE_INTEGER size{};
  // Small facts files only: anything beyond 32 bits is not one of them.
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || size.QuadPart > 0x7FFFFFFF) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
  DWORD got = 0;
  if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size()) {
    return {};
  }
  return bytes;
}

bool WriteWholeFile(const std::wstring& dir, const std::wstring& name, const std::vector<std::uint8_t>& bytes) {
  CreateFolder(dir, L"");
  const file_handle file(
      CreateFileW(join(dir, name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  if (bytes.empty()) return true;
  DWORD written = 0;
  return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

}  // namespace plx::tolbin_client
