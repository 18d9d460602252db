#include "base/ini/ini_file.h"

#include <new>

#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "base/ini/file_access.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"

namespace plx::ini {

namespace {

bool valid(ini_encoding encoding) {
  return encoding == ini_encoding::utf8 || encoding == ini_encoding::utf16_be ||
         encoding == ini_encoding::utf16_le;
}

// Runs a file step, turning what it throws into false and the Windows code in the last error.
template <class Step>
bool reported(Step&& step) {
  DWORD code = ERROR_SUCCESS;
  try {
    step();
  } catch (const exceptions::error& e) {
    code = static_cast<DWORD>(e.code());
  } catch (const std::bad_alloc&) {
    code = ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::exception&) {
    // The text conversions throw standard exceptions only on data they cannot carry.
    code = ERROR_INVALID_DATA;
  }
  SetLastError(code);
  return code == ERROR_SUCCESS;
}

}  // namespace

bool ini_file::load_from_buffer(const void* bytes, std::size_t length) {
  clear();
  encoding_ = ini_encoding::utf16_le;
  const std::wstring text = decode_text(static_cast<const std::uint8_t*>(bytes), length, encoding_);
  if (!parse_text(text, *this)) {
    clear();
    SetLastError(ERROR_FILE_CORRUPT);
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

namespace {

// The file read into a tree of its own, which takes the place of `into` only when it is whole.
void load_bytes(ini_file& into, const std::vector<std::uint8_t>& bytes) {
  ini_file loaded;
  if (!loaded.load_from_buffer(bytes)) throw exceptions::error(ERROR_FILE_CORRUPT, "damaged ini file");
  into = std::move(loaded);
}

}  // namespace

bool ini_file::load_from_handle(HANDLE file) {
  return reported([&] { load_bytes(*this, files::get_file_content(file)); });
}

bool ini_file::load(const std::wstring& path) {
  return reported([&] {
    std::vector<std::uint8_t> bytes;
    {
      detail::locked_file file(path, GENERIC_READ, OPEN_EXISTING, false);
      bytes = files::get_file_content(file.handle());
    }
    load_bytes(*this, bytes);
  });
}

bool ini_file::serialize(std::vector<std::uint8_t>& out, ini_encoding encoding) const {
  out.clear();
  if (encoding == ini_encoding::own) encoding = encoding_;
  if (!valid(encoding)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return reported([&] { out = encode_text(format_text(*this), encoding); });
}

bool ini_file::write_to(HANDLE file) const {
  std::vector<std::uint8_t> bytes;
  if (!serialize(bytes)) return false;
  files::write_file_content(file, bytes.data(), bytes.size());
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool ini_file::save_to_handle(HANDLE file) const {
  std::vector<std::uint8_t> bytes;
  if (!serialize(bytes)) return false;
  return reported([&] { files::write_file_content(file, bytes.data(), bytes.size()); });
}

bool ini_file::save(const std::wstring& path) const {
  return reported([&] {
    // Opened first, so that a missing file is created even when serialising fails.
    detail::locked_file file(path, GENERIC_WRITE, OPEN_ALWAYS, true);
    std::vector<std::uint8_t> bytes;
    if (!serialize(bytes)) throw exceptions::error(static_cast<int>(GetLastError()), "serialize");
    file.replace_content(bytes);
  });
}

}  // namespace plx::ini
