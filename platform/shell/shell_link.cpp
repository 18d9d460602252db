// The shell link object over the link file format.
#include "platform/shell/shell_link.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/machine/environment/known_folders.h"
#include "platform/shell/shell_link_format.h"

const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPropertyStore = {0x886D8EEB, 0x8CF2, 0x4446, {0x8D, 0x02, 0xCD, 0xBA, 0x1D, 0xBD, 0xCF, 0x99}};
const PROPERTYKEY PKEY_AppUserModel_ID = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

void WINAPI PropVariantInit(PROPVARIANT* value) { std::memset(value, 0, sizeof(*value)); }

HRESULT WINAPI PropVariantClear(PROPVARIANT* value) {
  if (!value) return E_POINTER;
  if (value->vt == VT_LPWSTR) CoTaskMemFree(value->pwszVal);
  PropVariantInit(value);
  return S_OK;
}

namespace {

bool same(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

HRESULT copy_out(const std::wstring& text, wchar_t* out, int size) {
  if (!out || size <= 0) return E_INVALIDARG;
  const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
  std::wmemcpy(out, text.data(), n);
  out[n] = 0;
  return S_OK;
}

class shell_link final : public IShellLinkW, public IPersistFile, public IPropertyStore {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (same(iid, IID_IUnknown) || same(iid, IID_IShellLinkW)) {
      *object = static_cast<IShellLinkW*>(this);
    } else if (same(iid, IID_IPersistFile)) {
      *object = static_cast<IPersistFile*>(this);
    } else if (same(iid, IID_IPropertyStore)) {
      *object = static_cast<IPropertyStore*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetPath(wchar_t* file, int size, WIN32_FIND_DATAW*, DWORD) override { return copy_out(link_.target, file, size); }
  HRESULT GetDescription(wchar_t* name, int size) override { return copy_out(link_.description, name, size); }
  HRESULT SetDescription(const wchar_t* name) override { return set(link_.description, name); }
  HRESULT GetWorkingDirectory(wchar_t* dir, int size) override { return copy_out(link_.working_directory, dir, size); }
  HRESULT SetWorkingDirectory(const wchar_t* dir) override { return set(link_.working_directory, dir); }
  HRESULT GetArguments(wchar_t* args, int size) override { return copy_out(link_.arguments, args, size); }
  HRESULT SetArguments(const wchar_t* args) override { return set(link_.arguments, args); }
  HRESULT GetIconLocation(wchar_t* path, int size, int* index) override {
    if (index) *index = link_.icon_index;
    return copy_out(link_.icon_path, path, size);
  }
  HRESULT SetIconLocation(const wchar_t* path, int index) override {
    link_.icon_index = index;
    return set(link_.icon_path, path);
  }
  HRESULT SetPath(const wchar_t* file) override { return set(link_.target, file); }

  HRESULT Load(const wchar_t* file, DWORD) override {
    HANDLE h = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    DWORD got = 0;
    while (ReadFile(h, chunk, sizeof(chunk), &got, nullptr) && got > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    CloseHandle(h);
    std::optional<plx::platform::shell_link_data> link = plx::platform::decode_shell_link(bytes.data(), bytes.size());
    if (!link) return E_FAIL;
    link_ = std::move(*link);
    return S_OK;
  }
  HRESULT Save(const wchar_t* file, BOOL) override {
    if (!file || !*file) return E_INVALIDARG;
    const std::vector<std::uint8_t> bytes = plx::platform::encode_shell_link(link_);
    HANDLE h = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    DWORD written = 0;
    const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(h);
    return ok && written == bytes.size() ? S_OK : HRESULT_FROM_WIN32(error);
  }

  HRESULT GetValue(const PROPERTYKEY& key, PROPVARIANT* value) override {
    if (!value) return E_POINTER;
    PropVariantInit(value);
    if (!is_app_id(key) || !link_.app_id) return S_OK;
    const std::size_t bytes = (link_.app_id->size() + 1) * sizeof(wchar_t);
    value->pwszVal = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (!value->pwszVal) return E_OUTOFMEMORY;
    std::wmemcpy(value->pwszVal, link_.app_id->c_str(), link_.app_id->size() + 1);
    value->vt = VT_LPWSTR;
    return S_OK;
  }
  HRESULT SetValue(const PROPERTYKEY& key, const PROPVARIANT& value) override {
    if (!is_app_id(key) || value.vt != VT_LPWSTR || !value.pwszVal) return E_INVALIDARG;
    pending_ = value.pwszVal;
    return S_OK;
  }
  HRESULT Commit() override {
    if (pending_) link_.app_id = std::move(pending_);
    pending_.reset();
    return S_OK;
  }

 private:
  ~shell_link() = default;
  static bool is_app_id(const PROPERTYKEY& key) {
    return same(key.fmtid, PKEY_AppUserModel_ID.fmtid) && key.pid == PKEY_AppUserModel_ID.pid;
  }
  static HRESULT set(std::wstring& field, const wchar_t* text) {
    field = text ? text : L"";
    return S_OK;
  }
  std::atomic<ULONG> refs_{1};
  plx::platform::shell_link_data link_;
  std::optional<std::wstring> pending_;  // set, not yet committed
};

}  // namespace

namespace plx::platform::detail {

HRESULT create_shell_link_object(const CLSID& clsid, const IID& iid, void** object) {
  if (!same(clsid, CLSID_ShellLink)) return REGDB_E_CLASSNOTREG;
  auto* link = new shell_link();
  const HRESULT hr = link->QueryInterface(iid, object);
  static_cast<IShellLinkW*>(link)->Release();
  return hr;
}

}  // namespace plx::platform::detail
