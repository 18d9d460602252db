#include "packages/files/file_loader.h"

#include <cstdio>

#include "base/log/front_end.h"
#include "base/random/random.h"
#include "framework/exceptions/exceptions.h"
#include "packages/descriptions/object_map.h"
#include "platform/memory/memory_regions.h"

namespace plx::mervik::PkgReader {

namespace {

using exceptions::error;
using exceptions::error_formatted;

const log::LogSite kSite("pkgreader", "5F0C0A12", __LINE__);

}  // namespace

FileLoader::~FileLoader() { CloseFile(); }

void FileLoader::CloseFile() {
  reader_.reset();
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
}

void FileLoader::ReadSize() {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file_, &size)) {
    const DWORD code = GetLastError();
    throw error(error_formatted, int(code), "FileLoader: unable to get file size, code {}!", code);
  }
  size_ = std::uint64_t(size.QuadPart);
}

void FileLoader::OpenFile(const std::wstring& path) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  CloseFile();
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    throw error(error_formatted, int(code), L"FileLoader: unable to open file '{}', code {}!", path, code);
  }
  file_ = file;
  ReadSize();
}

std::wstring FileLoader::LoadFromPath(const std::wstring& path) {
  log::Debug(kSite, L"FileLoader: loading file '{}' ...", path);
  OpenFile(path);
  reader_ = std::make_shared<FileReader>(file_);
  return std::to_wstring(GetCurrentProcessId()) + L":" + std::to_wstring(reinterpret_cast<std::uintptr_t>(file_));
}

void FileLoader::LoadFromContext(const std::wstring& context) {
  log::Debug(kSite, L"FileLoader: loading file from context '{}' ...", context);
  unsigned long process = 0;
  unsigned long long handle = 0;
  if (std::swscanf(context.c_str(), L"%lu:%llu", &process, &handle) < 2) {
    throw error(error_formatted, ERROR_INVALID_PARAMETER,
                L"FileLoader: unable to read stub process ID and handle from context '{}', code {}!", context, 87);
  }
  CloseFile();
  file_ = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle));
  ReadSize();
  reader_ = std::make_shared<FileReader>(file_);
}

FileMapping::~FileMapping() { Unmap(); }

void FileMapping::Unmap() {
  reader_.reset();
  if (view_) UnmapViewOfFile(view_);
  if (mapping_) CloseHandle(mapping_);
  view_ = nullptr;
  mapping_ = nullptr;
  CloseFile();
}

std::wstring FileMapping::LoadFromPath(const std::wstring& path) {
  log::Debug(kSite, L"FileMapping: loading mapping from '{}' ...", path);
  Unmap();
  OpenFile(path);
  GUID guid;
  const std::wstring context = FormatGuid(crypto::create_guid(guid)) + L":" + std::to_wstring(size_);
  mapping_ = CreateFileMappingW(file_, nullptr, PAGE_READONLY, 0, 0, (L"Local\\" + context).c_str());
  if (!mapping_) {
    const DWORD code = GetLastError();
    throw error(error_formatted, int(code), L"FileMapping: unable to create file mapping to '{}', code {}!", path, code);
  }
  view_ = MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0);
  if (!view_) {
    const DWORD code = GetLastError();
    throw error(error_formatted, int(code), "FileMapping: unable to map file, code {}!", code);
  }
  log::Debug(kSite, L"FileMapping: mapping loaded as '{}'", context);
  reader_ = std::make_shared<MemoryReader>(static_cast<const std::uint8_t*>(view_), size_);
  return context;
}

void FileMapping::LoadFromContext(const std::wstring& context) {
  log::Debug(kSite, L"FileMapping: loading mapping from context '{}' ...", context);
  Unmap();
  const std::wstring name = L"Local\\" + context;
  mapping_ = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
  if (!mapping_) {
    const DWORD code = GetLastError();
    throw error(error_formatted, int(code), L"FileMapping: unable to open file mapping '{}', code {}!", name, code);
  }
  view_ = MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0);
  if (!view_) {
    const DWORD code = GetLastError();
    throw error(error_formatted, int(code), "FileMapping: unable to map file, code {}!", code);
  }
  wchar_t guid[64] = {};
  unsigned long long size = 0;
  if (std::swscanf(context.c_str(), L"%63l[^:]:%llu", guid, &size) < 2) {
    throw error(error_formatted, ERROR_INVALID_PARAMETER,
                L"FileMapping: unable to read mapping size from context '{}', code {}!", context, 87);
  }
  // The size comes from a command line: the view bounds it, never the other way round.
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(view_, &region, sizeof region) != sizeof region || size > region.RegionSize) {
    throw error(error_formatted, ERROR_INVALID_PARAMETER,
                L"FileMapping: the size in context '{}' exceeds the mapping, code {}!", context, 87);
  }
  size_ = size;
  reader_ = std::make_shared<MemoryReader>(static_cast<const std::uint8_t*>(view_), size_);
}

}  // namespace plx::mervik::PkgReader
