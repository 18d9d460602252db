// The task store: XML files under System32\Tasks and their entries under the TaskCache key.
#include "platform/security/detail/access_check.h"
#include "platform/services/detail/task_store.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string_view>

#include <pugixml.hpp>

#include "platform/files/detail/paths.h"
#include "platform/registry/detail/registry_reading.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/services/tasks/task_scheduler.h"
#include "platform/base/wide.h"

namespace plx::platform::detail::task_store {

namespace {

constexpr const wchar_t* k_cache = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Schedule\\TaskCache";
constexpr const wchar_t* k_files = L"C:\\Windows\\System32\\Tasks";
// The trigger lists a task id may be entered in; a plain task is in "Plain" (its "Index" 3).
constexpr const wchar_t* k_lists[] = {L"Plain", L"Boot", L"Logon", L"Maintenance"};
constexpr DWORD k_plain_index = 3;
constexpr REGSAM k_view = KEY_WOW64_64KEY;

HRESULT win32(DWORD error) { return HRESULT_FROM_WIN32(error); }

std::wstring tree_key(const std::wstring& full) {
  return std::wstring(k_cache) + L"\\Tree" + (full == L"\\" ? L"" : full);
}

std::wstring parent_of(const std::wstring& full) {
  const std::size_t slash = full.find_last_of(L'\\');
  return slash == 0 ? L"\\" : full.substr(0, slash);
}

// The task's id, or empty when the path names no task.
std::wstring task_id(const std::wstring& full) {
  const system_scope as_system;
  if (full == L"\\") return {};
  open_key key;
  if (key.open(HKEY_LOCAL_MACHINE, tree_key(full)) != ERROR_SUCCESS) return {};
  return text_value(key.get(), L"Id");
}

std::filesystem::path host_file(const std::wstring& full) {
  host_path host;
  windows_to_host(std::wstring(k_files) + (full == L"\\" ? L"" : full), host);
  return host.path;
}

bool read_bytes(const std::filesystem::path& file, std::string& bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool is_hidden(const std::wstring& full) {
  std::string bytes;
  if (!read_bytes(host_file(full), bytes)) return false;
  pugi::xml_document document;
  if (!document.load_buffer(bytes.data(), bytes.size())) return false;
  return document.child("Task").child("Settings").child("Hidden").text().as_bool();
}

constexpr const char* k_task_namespace = "http://schemas.microsoft.com/windows/2004/02/mit/task";
constexpr const char* k_task_elements[] = {"RegistrationInfo", "Triggers", "Settings", "Data", "Principals",
                                           "Actions"};

bool parse(const std::wstring& xml, pugi::xml_document& document, unsigned options = pugi::parse_default) {
  const std::string text = to_utf8(xml);
  return static_cast<bool>(document.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8));
}

}  // namespace

std::wstring new_id() {
  std::random_device random;
  wchar_t text[40];
  const auto part = [&random](int bits) { return static_cast<unsigned>(random()) & ((1ULL << bits) - 1); };
  swprintf(text, 40, L"{%08X-%04X-%04X-%04X-%04X%08X}", static_cast<unsigned>(random()), part(16),
           (part(16) & 0x0FFF) | 0x4000, (part(16) & 0x3FFF) | 0x8000, part(16), static_cast<unsigned>(random()));
  return text;
}

HRESULT resolve(const std::wstring& base, const wchar_t* path, std::wstring& full) {
  std::wstring text = path ? path : L"";
  std::wstring result = base;
  if (!text.empty() && text.front() == L'\\') {
    result = L"\\";
    text.erase(0, 1);
  }
  if (!text.empty() && text.back() == L'\\') text.pop_back();
  std::size_t at = 0;
  while (!text.empty() && at <= text.size()) {
    const std::size_t end = std::min(text.find(L'\\', at), text.size());
    const std::wstring part = text.substr(at, end - at);
    if (part.empty() || part == L"." || part == L".." || part.find_first_of(L"/:*?\"<>|") != std::wstring::npos ||
        part.front() == L' ' || part.back() == L' ') {
      return win32(ERROR_INVALID_NAME);
    }
    result += (result == L"\\" ? L"" : L"\\") + part;
    at = end + 1;
  }
  full = result;
  return S_OK;
}

std::wstring name_of(const std::wstring& full) {
  return full == L"\\" ? full : full.substr(full.find_last_of(L'\\') + 1);
}

bool folder_exists(const std::wstring& folder) {
  const system_scope as_system;
  if (folder == L"\\") return true;
  open_key key;
  return key.open(HKEY_LOCAL_MACHINE, tree_key(folder)) == ERROR_SUCCESS && text_value(key.get(), L"Id").empty();
}

bool task_exists(const std::wstring& task) { return !task_id(task).empty(); }

std::vector<std::wstring> tasks_of(const std::wstring& folder, bool hidden_too) {
  const system_scope as_system;
  std::vector<std::wstring> tasks;
  open_key key;
  if (key.open(HKEY_LOCAL_MACHINE, tree_key(folder)) != ERROR_SUCCESS) return tasks;
  for (const std::wstring& name : subkey_names(key.get())) {
    const std::wstring full = (folder == L"\\" ? L"\\" : folder + L"\\") + name;
    if (!task_exists(full)) continue;
    if (!hidden_too && is_hidden(full)) continue;
    tasks.push_back(full);
  }
  return tasks;
}

HRESULT read_xml(const std::wstring& task, std::wstring& xml) {
  std::string bytes;
  if (!task_exists(task) || !read_bytes(host_file(task), bytes)) return win32(ERROR_FILE_NOT_FOUND);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (bytes.size() >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    xml = from_utf16le(data + 2, bytes.size() - 2);
  } else {
    xml = from_utf8(bytes);
  }
  return S_OK;
}

HRESULT validate_xml(const std::wstring& xml) {
  pugi::xml_document document;
  if (!parse(xml, document)) return SCHED_E_MALFORMEDXML;
  const pugi::xml_node task = document.document_element();
  if (std::string_view(task.name()) != "Task") return SCHED_E_MALFORMEDXML;
  if (std::string_view(task.attribute("xmlns").value()) != k_task_namespace) return SCHED_E_NAMESPACE;
  for (const pugi::xml_node child : task.children()) {
    if (child.type() != pugi::node_element) continue;
    const auto known = [&child](const char* name) { return std::string_view(child.name()) == name; };
    if (std::none_of(std::begin(k_task_elements), std::end(k_task_elements), known)) return SCHED_E_UNEXPECTEDNODE;
  }
  return task.child("Actions") ? S_OK : SCHED_E_MISSINGNODE;
}

bool has_boot_trigger(const std::wstring& xml) {
  pugi::xml_document document;
  return parse(xml, document) && document.document_element().child("Triggers").child("BootTrigger");
}

std::wstring disabled_xml(const std::wstring& xml) {
  pugi::xml_document document;
  if (!parse(xml, document, pugi::parse_full)) return xml;
  pugi::xml_node task = document.document_element();
  pugi::xml_node settings = task.child("Settings");
  if (!settings) settings = task.insert_child_before("Settings", task.child("Actions"));
  pugi::xml_node enabled = settings.child("Enabled");
  if (!enabled) enabled = settings.append_child("Enabled");
  enabled.text().set("false");
  std::ostringstream out;
  document.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return from_utf8(out.str());
}

HRESULT create_folder(const std::wstring& folder) {
  const system_scope as_system;
  if (folder_exists(folder)) return win32(ERROR_ALREADY_EXISTS);
  if (task_exists(folder)) return win32(ERROR_ALREADY_EXISTS);
  const std::wstring parent = parent_of(folder);
  if (!folder_exists(parent)) {
    if (const HRESULT hr = create_folder(parent); FAILED(hr)) return hr;
  }
  open_key key;
  if (const LSTATUS rc = key.create(HKEY_LOCAL_MACHINE, tree_key(folder)); rc != ERROR_SUCCESS) {
    return win32(static_cast<DWORD>(rc));
  }
  std::error_code ec;
  std::filesystem::create_directories(host_file(folder), ec);
  return ec ? win32(ERROR_ACCESS_DENIED) : S_OK;
}

HRESULT delete_folder(const std::wstring& folder) {
  const system_scope as_system;
  if (folder == L"\\") return E_INVALIDARG;
  if (!folder_exists(folder)) return win32(ERROR_FILE_NOT_FOUND);
  {
    open_key key;
    if (key.open(HKEY_LOCAL_MACHINE, tree_key(folder)) == ERROR_SUCCESS && !subkey_names(key.get()).empty()) {
      return win32(ERROR_DIR_NOT_EMPTY);
    }
  }
  const std::filesystem::path directory = host_file(folder);
  std::error_code ec;
  if (std::filesystem::is_directory(directory, ec) && !std::filesystem::is_empty(directory, ec)) {
    return win32(ERROR_DIR_NOT_EMPTY);
  }
  if (const LSTATUS rc = RegDeleteKeyExW(HKEY_LOCAL_MACHINE, tree_key(folder).c_str(), k_view, 0);
      rc != ERROR_SUCCESS) {
    return win32(static_cast<DWORD>(rc));
  }
  std::filesystem::remove(directory, ec);
  return S_OK;
}

HRESULT write_task(const std::wstring& task, const std::wstring& xml) {
  const system_scope as_system;
  const std::wstring parent = parent_of(task);
  if (!folder_exists(parent)) {
    if (const HRESULT hr = create_folder(parent); FAILED(hr)) return hr;
  }
  std::wstring id = task_id(task);
  if (id.empty()) id = new_id();
  const std::filesystem::path file = host_file(task);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::vector<std::uint8_t> text = to_utf16le(xml);
    out.put(static_cast<char>(0xFF)).put(static_cast<char>(0xFE));
    out.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size()));
    if (!out) return win32(ERROR_WRITE_FAULT);
  }
  open_key tree;
  LSTATUS rc = tree.create(HKEY_LOCAL_MACHINE, tree_key(task));
  if (rc == ERROR_SUCCESS) rc = set_text_value(tree.get(), L"Id", id);
  if (rc == ERROR_SUCCESS) rc = set_dword_value(tree.get(), L"Index", k_plain_index);
  open_key entry;
  if (rc == ERROR_SUCCESS) rc = entry.create(HKEY_LOCAL_MACHINE, std::wstring(k_cache) + L"\\Tasks\\" + id);
  if (rc == ERROR_SUCCESS) rc = set_text_value(entry.get(), L"Path", task);
  open_key plain;
  if (rc == ERROR_SUCCESS) rc = plain.create(HKEY_LOCAL_MACHINE, std::wstring(k_cache) + L"\\Plain\\" + id);
  return rc == ERROR_SUCCESS ? S_OK : win32(static_cast<DWORD>(rc));
}

HRESULT delete_task(const std::wstring& task) {
  const system_scope as_system;
  const std::wstring id = task_id(task);
  if (id.empty()) return win32(ERROR_FILE_NOT_FOUND);
  if (const LSTATUS rc = RegDeleteKeyExW(HKEY_LOCAL_MACHINE, tree_key(task).c_str(), k_view, 0);
      rc != ERROR_SUCCESS) {
    return win32(static_cast<DWORD>(rc));
  }
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(k_cache) + L"\\Tasks\\" + id).c_str(), k_view, 0);
  for (const wchar_t* list : k_lists) {
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(k_cache) + L"\\" + list + L"\\" + id).c_str(), k_view, 0);
  }
  std::error_code ec;
  std::filesystem::remove(host_file(task), ec);
  return S_OK;
}

}  // namespace plx::platform::detail::task_store
