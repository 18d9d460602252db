// The boot configuration store as a value and the editor's commands over it (see boot_configuration.h).
#include <cwctype>

#include "platform/boot/boot_configuration.h"
#include "platform/base/wide.h"

namespace plx::platform {

namespace {

constexpr char kDone[] = "The operation completed successfully.\r\n";
constexpr char kBadParameter[] = "The parameter is incorrect.\r\nRun \"bcdedit /?\" for command line assistance.\r\n";
constexpr char kNoEntry[] =
    "An error occurred while attempting to reference the specified entry.\r\nThe system cannot find the file "
    "specified.\r\n";
constexpr char kBadElement[] =
    "The element data type specified is not recognized, or does not apply to the specified entry.\r\n";
constexpr char kNoElement[] =
    "An error occurred while attempting to delete the specified data element.\r\nElement not found.\r\n";
constexpr char kInUse[] = "The specified entry cannot be deleted: it is named by an alias or it is the default entry.\r\n";

// The exit code 1 matters beyond the report: edit_boot_store keeps the edited copy only for 0.
boot_edit_result fail(const char* text) { return {1, text}; }

bool is_option(const std::wstring& argument, const wchar_t* name) { return iequals(argument, name); }

std::wstring lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// The name is brought to exactly 24 characters, so values line up: "default" gets 17 spaces after
// it.
void line(std::string& out, const char* name, const std::wstring& value) {
  std::string text = name;
  text.resize(24, ' ');
  out += text + to_utf8(value) + "\r\n";
}

// Entries are shown with their own identifiers, even the default and the current one. The sequence
// line appears only when there is a sequence.
boot_edit_result list(const boot_store& store) {
  std::string out = "\r\nWindows Boot Manager\r\n--------------------\r\n";
  line(out, "identifier", L"{bootmgr}");
  line(out, "default", store.default_entry);
  if (!store.boot_sequence.empty()) {
    std::wstring sequence;
    for (const auto& id : store.boot_sequence) sequence += (sequence.empty() ? L"" : L" ") + id;
    line(out, "bootsequence", sequence);
  }
  for (const auto& entry : store.entries) {
    out += "\r\nWindows Boot Loader\r\n-------------------\r\n";
    line(out, "identifier", entry.identifier);
    line(out, "description", entry.description);
    for (const auto& [name, value] : entry.values) line(out, to_utf8(name).c_str(), value);
  }
  return {0, out};
}

// Expects exactly "/copy ID /d TEXT", with the command itself as a[0]. The copy takes over all
// values of its source, so a copy of a Safe Mode entry boots into Safe Mode too.
boot_edit_result copy(boot_store& store, const std::vector<std::wstring>& a,
                      const std::function<std::wstring()>& new_identifier) {
  if (a.size() != 4 || !is_option(a[2], L"/d")) return fail(kBadParameter);
  const boot_entry* source = store.find(a[1]);
  if (!source) return fail(kNoEntry);
  boot_entry entry = *source;
  entry.identifier = lower(new_identifier());
  entry.description = a[3];
  // Identifiers must stay unique, because find returns the first match and a second entry of the
  // same name could not be reached.
  if (store.find(entry.identifier)) return fail(kBadParameter);
  store.entries.push_back(entry);
  return {0, "The entry was successfully copied to " + to_utf8(entry.identifier) + ".\r\n"};
}

// "/set [ID] safeboot VALUE" and "/deletevalue [ID] safeboot": the entry and the element's place.
boot_entry* target(boot_store& store, const std::vector<std::wstring>& a, std::size_t with_id, std::size_t& element,
                   const char*& error) {
  // Preset for the wrong argument count; callers read it only when the result is null.
  error = kBadParameter;
  if (a.size() != with_id && a.size() != with_id - 1) return nullptr;
  // The count tells whether an ID was given. With with_id 4, "/set {id} safeboot network" has four
  // arguments and the element at 2; "/set safeboot network" has three, the element at 1, and means
  // the current entry.
  element = a.size() == with_id ? 2 : 1;
  boot_entry* entry = store.find(element == 2 ? a[1] : L"{current}");
  if (!entry) error = kNoEntry;
  return entry;
}

boot_edit_result set(boot_store& store, const std::vector<std::wstring>& a) {
  std::size_t element = 0;
  const char* error = nullptr;
  boot_entry* entry = target(store, a, 4, element, error);
  if (!entry) return fail(error);
  if (!iequals(a[element], L"safeboot")) return fail(kBadElement);
  // The index is in range: target accepted three or four arguments, with the element at 1 or 2
  // respectively.
  const std::wstring value = lower(a[element + 1]);
  if (value != L"network" && value != L"minimal") return fail(kBadParameter);
  entry->values[L"safeboot"] = value;
  return {0, kDone};
}

boot_edit_result delete_value(boot_store& store, const std::vector<std::wstring>& a) {
  std::size_t element = 0;
  const char* error = nullptr;
  boot_entry* entry = target(store, a, 3, element, error);
  if (!entry) return fail(error);
  if (!iequals(a[element], L"safeboot")) return fail(kBadElement);
  // erase answers how many values it removed, so 0 means the entry had no such value and the
  // command is refused.
  if (entry->values.erase(L"safeboot") == 0) return fail(kNoElement);
  return {0, kDone};
}

// Replaces the whole sequence instead of adding to it. One unknown identifier refuses the command,
// and at least one must be given.
boot_edit_result boot_sequence(boot_store& store, const std::vector<std::wstring>& a) {
  if (a.size() < 2) return fail(kBadParameter);
  std::vector<std::wstring> sequence;
  for (std::size_t i = 1; i < a.size(); ++i) {
    const boot_entry* entry = store.find(a[i]);
    if (!entry) return fail(kNoEntry);
    // The entry's own identifier is stored, not the text typed, so "{current}" is fixed to the
    // entry it names now and keeps that meaning if the current entry changes.
    sequence.push_back(entry->identifier);
  }
  store.boot_sequence = sequence;
  return {0, kDone};
}

boot_edit_result remove(boot_store& store, const std::vector<std::wstring>& a) {
  if (a.size() != 2) return fail(kBadParameter);
  const boot_entry* entry = store.find(a[1]);
  if (!entry) return fail(kNoEntry);
  // The running entry may go by its identifier (the next boot takes the default); the aliases and the
  // default entry stay.
  const std::wstring id = entry->identifier;
  // The typed text is tested for the aliases, the resolved identifier for the default. The default
  // entry is therefore refused under any name, the current one only when named by its alias.
  if (iequals(a[1], L"{current}") || iequals(a[1], L"{default}") || iequals(id, store.default_entry)) {
    return fail(kInUse);
  }
  std::erase_if(store.entries, [&](const boot_entry& e) { return e.identifier == id; });
  // Otherwise the sequence would name an entry that is gone, and a restart would use it up on the
  // default entry.
  std::erase_if(store.boot_sequence, [&](const std::wstring& s) { return iequals(s, id); });
  return {0, kDone};
}

}  // namespace

// The defaulted comparison of boot_store relies on this for its entries; the editor program
// compares stores that way to decide whether anything needs saving.
bool operator==(const boot_entry& a, const boot_entry& b) {
  return a.identifier == b.identifier && a.description == b.description && a.values == b.values;
}

const boot_entry* boot_store::find(const std::wstring& identifier) const {
  std::wstring id = identifier;
  // The aliases are resolved in this order, so a current entry recorded as "{default}" is followed
  // one step further. The result points into entries and is invalid once that list grows or
  // shrinks.
  if (iequals(id, L"{current}")) id = current_entry;
  if (iequals(id, L"{default}")) id = default_entry;
  for (const auto& entry : entries) {
    if (iequals(entry.identifier, id)) return &entry;
  }
  return nullptr;
}

boot_entry* boot_store::find(const std::wstring& identifier) {
  // Casting const away is allowed here because this overload is called on a store that is not
  // const.
  return const_cast<boot_entry*>(static_cast<const boot_store&>(*this).find(identifier));
}

boot_store initial_boot_store(const std::wstring& identifier, int safe_mode) {
  boot_entry entry{identifier, L"Windows 10", {}};
  // Any other safe_mode leaves the value out, which safe_mode_of reads back as 0.
  if (safe_mode == 1) entry.values[L"safeboot"] = L"minimal";
  if (safe_mode == 2) entry.values[L"safeboot"] = L"network";
  boot_store store;
  store.entries.push_back(entry);
  store.default_entry = identifier;
  store.current_entry = identifier;
  return store;
}

int safe_mode_of(const boot_entry& entry) {
  const auto found = entry.values.find(L"safeboot");
  if (found == entry.values.end()) return 0;
  // Letter case is ignored because values loaded from the file are kept as written; only set
  // stores them in lower case.
  if (iequals(found->second, L"network")) return 2;
  if (iequals(found->second, L"minimal")) return 1;
  return 0;
}

boot_edit_result edit_boot_store(boot_store& store, const std::vector<std::wstring>& arguments,
                                 const std::function<std::wstring()>& new_identifier) {
  if (arguments.empty()) return list(store);
  // Every command works on a copy that replaces the store only when it succeeded.
  boot_store edited = store;
  const std::wstring& command = arguments[0];
  boot_edit_result result;
  // "/v" followed by anything else matches no branch and ends as a bad parameter.
  if (is_option(command, L"/v") && arguments.size() == 1) {
    return list(store);
  } else if (is_option(command, L"/copy")) {
    result = copy(edited, arguments, new_identifier);
  } else if (is_option(command, L"/set")) {
    result = set(edited, arguments);
  } else if (is_option(command, L"/deletevalue")) {
    result = delete_value(edited, arguments);
  } else if (is_option(command, L"/bootsequence")) {
    result = boot_sequence(edited, arguments);
  } else if (is_option(command, L"/delete")) {
    result = remove(edited, arguments);
  } else {
    return fail(kBadParameter);
  }
  if (result.exit_code == 0) store = std::move(edited);
  return result;
}

}  // namespace plx::platform
