// The device registry, device handles and DeviceIoControl.
#include "platform/services/devices/devices.h"

#include <fstream>
#include <map>

#include <json/json.h>

#include "platform/services/detail/device_object.h"
#include "platform/services/detail/device_requests.h"
#include "platform/volumes/detail/volume_table.h"
#include "platform/files/detail/file_object.h"
#include "platform/files/detail/file_compression.h"
#include "platform/files/detail/file_reparse.h"
#include "platform/volumes/detail/usn_journal.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"
#include "platform/processes/processes.h"

namespace plx::platform {

DWORD simulated_device::open(DWORD, DWORD) { return ERROR_SUCCESS; }

DWORD simulated_device::io_control(DWORD, const void*, DWORD, void*, DWORD, DWORD& bytes_returned) {
  bytes_returned = 0;
  return ERROR_INVALID_FUNCTION;
}

DWORD simulated_device::read(void*, DWORD, DWORD& bytes_read) {
  bytes_read = 0;
  return ERROR_INVALID_FUNCTION;
}

DWORD simulated_device::write(const void*, DWORD, DWORD& bytes_written) {
  bytes_written = 0;
  return ERROR_INVALID_FUNCTION;
}

namespace {

// NUL: every read is at the end, every write is taken whole.
class null_device : public simulated_device {
 public:
  DWORD read(void*, DWORD, DWORD& bytes_read) override {
    bytes_read = 0;
    return ERROR_SUCCESS;
  }
  DWORD write(const void*, DWORD size, DWORD& bytes_written) override {
    bytes_written = size;
    return ERROR_SUCCESS;
  }
};

struct registry {
  std::mutex lock;
  std::map<std::wstring, std::shared_ptr<simulated_device>> devices;  // by upper-cased name
};

registry& the_registry() {
  static auto* r = new registry;
  return *r;
}

const bool k_registered = [] {
  register_detach_hook([] {
    std::map<std::wstring, std::shared_ptr<simulated_device>> dropped;
    std::lock_guard<std::mutex> g(the_registry().lock);
    dropped.swap(the_registry().devices);
  });
  return true;
}();

// A device the profile scripts: it answers as scripted and appends each call to devices.log of the machine
// root, one JSON line {"pid", "device", "code", "input" (hexadecimal)}, so that a test reads what every
// process of the machine sent.
class profile_scripted_device : public scripted_device {
 public:
  explicit profile_scripted_device(std::string name) : name_(std::move(name)) {}
  DWORD io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                   DWORD& bytes_returned) override {
    static const char* const k_hex = "0123456789abcdef";
    std::string input;
    const auto* bytes = static_cast<const BYTE*>(in);
    for (DWORD i = 0; bytes && i < in_size; ++i) {
      input += k_hex[bytes[i] >> 4];
      input += k_hex[bytes[i] & 15];
    }
    Json::Value line;
    line["pid"] = static_cast<Json::UInt>(GetCurrentProcessId());
    line["device"] = name_;
    line["code"] = static_cast<Json::UInt>(code);
    line["input"] = input;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    const std::string text = Json::writeString(writer, line) + "\n";
    {
      std::ofstream log(current_machine().root() / "devices.log", std::ios::app | std::ios::binary);
      log.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    return scripted_device::io_control(code, in, in_size, out, out_size, bytes_returned);
  }

 private:
  const std::string name_;
};

// The device the profile's "devices" scripts under `name` (so that every process of the machine meets it),
// registered in this process on its first use; null when the profile names none.
std::shared_ptr<simulated_device> profile_device(const std::wstring& name, const std::wstring& key) {
  const Json::Value& devices = current_machine().profile().document["devices"];
  if (!devices.isObject()) return nullptr;
  for (const std::string& member : devices.getMemberNames()) {
    if (!iequals(from_utf8(member), name)) continue;
    auto device = std::make_shared<profile_scripted_device>(member);
    const Json::Value& answers = devices[member];
    for (const std::string& code : answers.getMemberNames()) {
      const Json::Value& answer = answers[code];
      std::vector<BYTE> bytes;
      const std::string hex = answer.isObject() ? answer["answer"].asString() : answer.asString();
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<BYTE>(std::stoul(hex.substr(i, 2), nullptr, 16)));
      }
      const DWORD error = answer.isObject() ? answer["error"].asUInt() : 0;
      device->answer(static_cast<DWORD>(std::stoul(code, nullptr, 0)), bytes, error);
    }
    std::lock_guard<std::mutex> g(the_registry().lock);
    return the_registry().devices.emplace(key, device).first->second;
  }
  return nullptr;
}

}  // namespace

namespace detail {

std::shared_ptr<simulated_device> find_device(const std::wstring& name) {
  (void)k_registered;
  const std::wstring key = upcase(name);
  {
    std::lock_guard<std::mutex> g(the_registry().lock);
    auto it = the_registry().devices.find(key);
    if (it != the_registry().devices.end()) return it->second;
  }
  if (auto device = profile_device(name, key)) return device;
  // "C:": the volume of a drive of the machine.
  if (key.size() == 2 && key[1] == L':' && key[0] >= L'A' && key[0] <= L'Z') return volume_device(key[0]);
  // "Volume{...}": the same device by the volume's GUID name.
  if (key.rfind(L"VOLUME{", 0) == 0) {
    for (const volume_entry& volume : machine_volumes()) {
      if (volume.drive && iequals(volume.guid_name, L"\\\\?\\" + key + L"\\")) return volume_device(volume.drive);
    }
  }
  if (key == L"NUL") {
    static const auto nul = std::make_shared<null_device>();
    return nul;
  }
  return nullptr;
}

}  // namespace detail

void register_device(const std::wstring& name, std::shared_ptr<simulated_device> device) {
  (void)k_registered;
  std::lock_guard<std::mutex> g(the_registry().lock);
  the_registry().devices[upcase(name)] = std::move(device);
}

bool unregister_device(const std::wstring& name) {
  std::shared_ptr<simulated_device> dropped;
  std::lock_guard<std::mutex> g(the_registry().lock);
  auto it = the_registry().devices.find(upcase(name));
  if (it == the_registry().devices.end()) return false;
  dropped = std::move(it->second);
  the_registry().devices.erase(it);
  return true;
}


}  // namespace plx::platform

BOOL WINAPI DeviceIoControl(HANDLE device, DWORD io_control_code, LPVOID in_buffer, DWORD in_size, LPVOID out_buffer,
                            DWORD out_size, LPDWORD bytes_returned, LPOVERLAPPED overlapped) {
  using plx::platform::detail::device_object;
  auto obj = plx::platform::detail::lookup_handle_as<device_object>(device);
  std::shared_ptr<plx::platform::detail::file_object> file;
  if (!obj) file = plx::platform::detail::lookup_file(device);
  if (!obj && !file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!bytes_returned && !(obj && overlapped)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A buffer pointer without a size (or a size without a buffer) is what Windows' probing rejects.
  if ((!in_buffer && in_size) || (!out_buffer && out_size)) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  if (obj) {
    return plx::platform::detail::device_transfer(*obj, plx::platform::device_request::operation::control,
                                                  io_control_code, in_buffer, in_size, out_buffer, out_size,
                                                  bytes_returned, overlapped);
  }
  DWORD returned = 0;
  // Open files answer the file-system controls of compression, reparse points and the change journal.
  DWORD error = ERROR_SUCCESS;
  if (plx::platform::detail::is_compression_control(io_control_code)) {
    error = plx::platform::detail::compression_control(*file, io_control_code, in_buffer, in_size, out_buffer, out_size,
                                                       returned);
  } else if (plx::platform::detail::is_reparse_control(io_control_code)) {
    error = plx::platform::detail::file_io_control(*file, io_control_code, in_buffer, in_size, out_buffer, out_size,
                                                   returned);
  } else {
    error = plx::platform::detail::usn_file_control(*file, io_control_code, in_buffer, in_size, out_buffer, out_size,
                                                    returned);
  }
  *bytes_returned = returned > out_size ? out_size : returned;
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}
