// The boot configuration store's file and the choice of the entry a restart boots.
#include "platform/boot/boot_configuration.h"

#include <dlfcn.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <random>

#include <json/json.h>

#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace plx::platform {

namespace {

namespace fs = std::filesystem;

fs::path store_file() { return current_machine().root() / "bcd.json"; }

std::wstring lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// Writes the same layout that from_json demands: the two entry names as strings, the sequence and
// the entries as arrays, which are written even when empty.
Json::Value to_json(const boot_store& store) {
  Json::Value doc(Json::objectValue);
  doc["default"] = to_utf8(store.default_entry);
  doc["current"] = to_utf8(store.current_entry);
  doc["bootsequence"] = Json::Value(Json::arrayValue);
  for (const auto& id : store.boot_sequence) doc["bootsequence"].append(to_utf8(id));
  doc["entries"] = Json::Value(Json::arrayValue);
  for (const auto& entry : store.entries) {
    Json::Value e(Json::objectValue);
    e["identifier"] = to_utf8(entry.identifier);
    e["description"] = to_utf8(entry.description);
    e["values"] = Json::Value(Json::objectValue);
    for (const auto& [name, value] : entry.values) e["values"][to_utf8(name)] = to_utf8(value);
    doc["entries"].append(e);
  }
  return doc;
}

bool text_of(const Json::Value& value, std::wstring& out) {
  if (!value.isString()) return false;
  out = from_utf8(value.asString());
  return true;
}

// Fills a local store and moves it out only at the end, so a malformed document leaves the
// caller's store untouched. A missing member reads as null and fails its type check, so no member
// is optional.
bool from_json(const Json::Value& doc, boot_store& store) {
  if (!doc.isObject() || !doc["entries"].isArray() || !doc["bootsequence"].isArray()) return false;
  boot_store read;
  if (!text_of(doc["default"], read.default_entry) || !text_of(doc["current"], read.current_entry)) return false;
  for (const auto& id : doc["bootsequence"]) {
    std::wstring text;
    if (!text_of(id, text)) return false;
    read.boot_sequence.push_back(text);
  }
  for (const auto& e : doc["entries"]) {
    boot_entry entry;
    if (!e.isObject() || !text_of(e["identifier"], entry.identifier) || !text_of(e["description"], entry.description) ||
        !e["values"].isObject()) {
      return false;
    }
    for (const auto& name : e["values"].getMemberNames()) {
      std::wstring value;
      if (!text_of(e["values"][name], value)) return false;
      // Names are lowered because the map is searched by exact key: a file that says "SafeBoot" is
      // still found as "safeboot". Values keep their letter case.
      entry.values[lower(from_utf8(name))] = value;
    }
    read.entries.push_back(std::move(entry));
  }
  store = std::move(read);
  return true;
}

// Every new machine finds the editor in System32, as Windows ships it: the program built beside this library.
const bool kEditorProvided = [] {
  register_machine_provisioner([](const machine& m) {
    // dladdr tells which binary file holds new_boot_identifier, and the editor is looked up in
    // that file's folder. When the lookup fails or the program is not there, the machine gets no
    // link; a failed link is ignored as well.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&new_boot_identifier), &info) || !info.dli_fname) return;
    const fs::path program = fs::path(info.dli_fname).parent_path() / "bcdedit";
    std::error_code ec;
    if (fs::exists(program, ec)) fs::create_symlink(program, m.root() / "drive_c/Windows/System32/bcdedit.exe", ec);
  });
  return true;
}();

}  // namespace

std::wstring new_boot_identifier() {
  std::random_device device;
  std::uniform_int_distribution<int> digit(0, 15);
  static const wchar_t* kDigits = L"0123456789abcdef";
  std::wstring id = L"{";
  // 32 hexadecimal digits, four hyphens and two braces make 38 characters. The size check keeps a
  // hyphen from following the opening brace.
  for (int group : {8, 4, 4, 4, 12}) {
    if (id.size() > 1) id += L'-';
    for (int i = 0; i < group; ++i) id += kDigits[digit(device)];
  }
  return id + L"}";
}

boot_store_lock::boot_store_lock() : host_file_lock(current_machine().root() / ".bcd.lock") {}

bool load_boot_store(boot_store& store) {
  const fs::path file = store_file();
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    store = initial_boot_store(new_boot_identifier(), current_machine().profile().safe_mode);
    // The new store is saved at once, because its identifier is random and a later load would
    // otherwise make up a different one. A failed save counts as a failed load.
    return save_boot_store(store);
  }
  std::ifstream in(file, std::ios::binary);
  Json::CharReaderBuilder builder;
  Json::Value doc;
  std::string errors;
  return in && Json::parseFromStream(builder, in, &doc, &errors) && from_json(doc, store);
}

bool save_boot_store(const boot_store& store) {
  const fs::path file = store_file();
  // The text goes to a neighbouring file that then replaces the store by rename, so a reader meets
  // the old or the new content, never half of it. The temporary name is fixed, which is one reason
  // writers must hold the lock.
  const fs::path temporary = file.string() + ".tmp";
  {
    // This scope closes the stream before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    out << Json::writeString(builder, to_json(store)) << "\n";
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(temporary, file, ec);
  return !ec;
}

// Takes the store lock itself and holds it from load to save, so an edit by another process cannot
// fall in between and be overwritten.
int boot_next_entry() {
  boot_store_lock lock;
  boot_store store;
  if (!load_boot_store(store)) return current_machine().profile().safe_mode;
  // A sequence whose first identifier names no entry falls back to the default entry; the later
  // identifiers are not tried.
  const boot_entry* next = store.boot_sequence.empty() ? nullptr : store.find(store.boot_sequence.front());
  if (!next) next = store.find(store.default_entry);
  // Clearing the sequence leaves next valid, since it points into the entries. The whole list
  // goes, not just its first item.
  store.boot_sequence.clear();
  if (!next) {
    save_boot_store(store);
    return current_machine().profile().safe_mode;
  }
  const int safe_mode = safe_mode_of(*next);
  store.current_entry = next->identifier;
  save_boot_store(store);
  return safe_mode;
}

}  // namespace plx::platform
