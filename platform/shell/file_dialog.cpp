// The file-open dialog answered from the machine profile's script (see file_dialog.h).
#include "platform/shell/file_dialog.h"

#include <algorithm>
#include <optional>
#include <string>
#include <cstring>

#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "platform/com/detail/com_counted.h"
#include "platform/machine/detail/host_file_lock.h"
#include "platform/machine/detail/json_lines.h"
#include "platform/machine/environment/known_folders.h"
#include "platform/machine/machine.h"
#include "platform/processes/processes.h"

const CLSID CLSID_FileOpenDialog = {0xDC1C5A9C, 0xE88A, 0x4DDE, {0xA5, 0xA1, 0x60, 0xF8, 0x2A, 0x20, 0xAE, 0xF7}};
const IID IID_IModalWindow = {0xB4DB1657, 0x70D7, 0x485E, {0x8E, 0x3E, 0x6F, 0xCB, 0x5A, 0x5C, 0x18, 0x02}};
const IID IID_IFileDialog = {0x42F85136, 0xDB7E, 0x439C, {0x85, 0xF1, 0xE4, 0x07, 0x5D, 0x13, 0x5F, 0xC8}};
const IID IID_IShellItem = {0x43826D1E, 0xE718, 0x42EE, {0xBC, 0x55, 0xA1, 0xE2, 0x61, 0xC3, 0x7B, 0xFE}};

namespace {

using plx::platform::current_machine;

// Held across both the reading and the appending of the log, so that two showings can't count the
// same lines and take the same answer. recorded_folder_pickers takes it too and so reads no
// half-written line.
class pickers_lock : public plx::platform::detail::host_file_lock {
 public:
  pickers_lock() : host_file_lock(current_machine().root() / ".folder_picker.lock") {}
};

std::filesystem::path log_file() { return current_machine().root() / "folder_picker.log"; }

class shell_item final : public plx::platform::detail::counted<IShellItem> {
 public:
  explicit shell_item(std::wstring path) : path_(std::move(path)) {}
  HRESULT QueryInterface(const IID& iid, void** object) override {
    return answer(iid, object, {&IID_IUnknown, &IID_IShellItem});
  }
  HRESULT GetDisplayName(SIGDN form, LPWSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    // Both accepted forms give the same text, the path as the script holds it. The caller's
    // pointer is already null here, so a refused call leaves nothing to free.
    if (form != SIGDN_DESKTOPABSOLUTEPARSING && form != SIGDN_FILESYSPATH) return E_INVALIDARG;
    // One extra character for the terminator: a path of 6 characters takes 7 * sizeof(wchar_t)
    // bytes.
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((path_.size() + 1) * sizeof(wchar_t)));
    if (!out) return E_OUTOFMEMORY;
    std::copy(path_.begin(), path_.end(), out);
    out[path_.size()] = L'\0';
    *name = out;
    return S_OK;
  }

 private:
  std::wstring path_;
};

class file_open_dialog final : public plx::platform::detail::counted<IFileDialog> {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override {
    return answer(iid, object, {&IID_IUnknown, &IID_IModalWindow, &IID_IFileDialog});
  }
  HRESULT SetOptions(FILEOPENDIALOGOPTIONS options) override {
    options_ = options;
    return S_OK;
  }
  HRESULT GetOptions(FILEOPENDIALOGOPTIONS* options) override {
    if (!options) return E_POINTER;
    *options = options_;
    return S_OK;
  }
  HRESULT Show(HWND owner) override {
    // Forgets the previous answer first, so that after a cancelled showing GetResult fails instead
    // of handing out the earlier item.
    picked_.reset();
    const Json::Value& script = current_machine().profile().document["folder_picker"];
    Json::Value line;
    line["process"] = static_cast<Json::UInt>(GetCurrentProcessId());
    line["owner"] = static_cast<Json::UInt64>(reinterpret_cast<std::uintptr_t>(owner));
    line["options"] = static_cast<Json::UInt>(options_);
    {
      pickers_lock guard;
      // The showings recorded so far, in every process, say whose turn it is.
      const std::size_t turn = plx::platform::detail::read_json_lines(log_file()).size();
      // A list of two entries answers turns 0 and 1; with two lines already in the log, turn is 2
      // and the showing is a cancel. A missing or non-array folder_picker cancels every showing.
      const bool scripted = script.isArray() && turn < script.size();
      const Json::Value& given = scripted ? script[Json::ArrayIndex(turn)] : Json::Value::nullSingleton();
      // Null, an empty string and any value that is not a string count as a cancel.
      if (given.isString() && !given.asString().empty()) {
        picked_ = plx::platform::from_utf8(given.asString());
        line["answer"] = given.asString();
      } else {
        line["answer"] = Json::nullValue;
      }
      // A cancel is written as well, because the count of lines is what moves the next showing on
      // to the next entry.
      plx::platform::detail::append_json_line(log_file(), line);
    }
    return picked_ ? S_OK : HRESULT_FROM_WIN32(ERROR_CANCELLED);
  }
  // Each successful call makes a new item holding its own copy of the path, so later showings
  // don't change an item already handed out.
  HRESULT GetResult(IShellItem** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (!picked_) return E_UNEXPECTED;
    *item = new shell_item(*picked_);
    return S_OK;
  }

 private:
  FILEOPENDIALOGOPTIONS options_ = FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR;
  std::optional<std::wstring> picked_;
};

bool same(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

}  // namespace

namespace plx::platform {

std::vector<folder_picker_record> recorded_folder_pickers() {
  std::vector<folder_picker_record> out;
  pickers_lock guard;
  for (const Json::Value& v : detail::read_json_lines(log_file())) {
    folder_picker_record r;
    r.process = v["process"].asUInt();
    r.owner = v["owner"].asUInt64();
    r.options = v["options"].asUInt();
    // Show writes a string only for a pick, so a null answer reads back as a cancel with an empty
    // path.
    r.picked = v["answer"].isString();
    if (r.picked) r.answer = from_utf8(v["answer"].asString());
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace plx::platform

namespace plx::platform::detail {

HRESULT create_file_dialog_object(const CLSID& clsid, const IID& iid, void** object) {
  if (!same(clsid, CLSID_FileOpenDialog)) return REGDB_E_CLASSNOTREG;
  auto* dialog = new file_open_dialog();
  const HRESULT hr = dialog->QueryInterface(iid, object);
  // Drops the reference the dialog was created with. After a successful QueryInterface the
  // caller's reference keeps it alive; after a failed one this release destroys it.
  dialog->Release();
  return hr;
}

}  // namespace plx::platform::detail
