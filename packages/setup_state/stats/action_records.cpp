/*
 * Moves action records between the nested sections of an INI document and sets ordered by id.
 * Reading builds a separate map and puts it in place only at the end, so a number that raises
 * leaves the held records alone. Writing loads the file first and lays the records' keys over what
 * it holds, then saves through a temporary file. Both directions share the defaults: -1 is no
 * bound and a default version is no version.
 */
#include "packages/setup_state/stats/action_records.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "base/files/operations/file_operations.h"
#include "base/files/directories/directories.h"
#include "base/ini/ini_file.h"
#include "packages/setup_state/setup_ini/setup_ini_numbers.h"
#include "products/lumic/product_records.h"

namespace plx::mervik {

namespace {

// The library's integer reads, strict: a key that holds no number of its width is the caller's error.
template <typename Read>
auto strictly(Read read) {
  try {
    return read();
  } catch (const detail::damaged_setup_ini&) {
    throw std::invalid_argument("invalid stoi argument");
  }
}

// The record's id: 0 for a name that is no number; none for a number past 64 bits, whose record is refused
// rather than renumbered (it would be written back as record 0).
std::optional<std::int64_t> section_id(const std::wstring& name) {
  try {
    return detail::strict_int64_text(name);
  } catch (const detail::damaged_setup_ini&) {
    // One leading sign is skipped and the rest must be digits: L"-99999999999999999999" is a
    // number too wide and gives none, while L"x", a lone sign and an empty name give 0.
    const std::size_t digits = name.find_first_not_of(L"+-") == 1 ? 1 : 0;
    const bool number = name.size() > digits &&
                        std::all_of(name.begin() + std::ptrdiff_t(digits), name.end(),
                                    [](wchar_t c) { return c >= L'0' && c <= L'9'; });
    if (number) return std::nullopt;
    return 0;
  }
}

ActionRecord read_record(const ini::ini_section& section, std::int64_t id) {
  ActionRecord record;
  record.id = id;
  // Editions below 1 all become -1, so edition_from=0 reads as no bound; the version bounds below
  // are taken as they stand.
  const auto edition = [&](const wchar_t* key) {
    const std::int32_t value = strictly([&] { return detail::strict_int(section, key, 0); });
    return value < 1 ? -1 : value;
  };
  record.edition_from = edition(L"edition_from");
  record.edition_to = edition(L"edition_to");
  record.ver_from = strictly([&] { return detail::strict_int(section, L"ver_from", -1); });
  record.ver_to = strictly([&] { return detail::strict_int(section, L"ver_to", -1); });
  record.cmdline = section.get_string(L"cmdline", {});
  record.status = strictly([&] { return detail::strict_int(section, L"status", 0); });
  record.applied = strictly([&] { return detail::strict_int64(section, L"applied", 0); });
  const std::wstring from = section.get_string(L"ver_res_from", {});
  // A missing or empty key keeps the default quad, which write_record in turn leaves out.
  if (!from.empty()) record.ver_res_from = VersionQuad(from);
  const std::wstring to = section.get_string(L"ver_res_to", {});
  if (!to.empty()) record.ver_res_to = VersionQuad(to);
  return record;
}

void write_record(ini::ini_section& section, const ActionRecord& record) {
  const auto bound = [&](const wchar_t* key, std::int32_t value) {
    if (value != -1) section.SetInt(key, value);
  };
  bound(L"edition_from", record.edition_from);
  bound(L"edition_to", record.edition_to);
  bound(L"ver_from", record.ver_from);
  bound(L"ver_to", record.ver_to);
  if (!record.cmdline.empty()) section.set_string(L"cmdline", record.cmdline);
  // Status and applied are written even when 0, so a record whose other fields are all defaults
  // still has a section with keys.
  section.SetInt(L"status", record.status);
  section.SetInt(L"applied", record.applied);
  if (record.ver_res_from != VersionQuad{}) section.set_string(L"ver_res_from", plx::lumic::format_version(record.ver_res_from));
  if (record.ver_res_to != VersionQuad{}) section.set_string(L"ver_res_to", plx::lumic::format_version(record.ver_res_to));
}

}  // namespace

bool ActionRecords::ReadActionRecords(const ini::ini_file& document) {
  const ini::ini_section* actions = document.find_section_or_null(L"Actions");
  if (!actions) return false;
  std::map<std::wstring, records> read;
  for (const auto& [name, action] : actions->sections()) {
    for (const auto& [id, section] : action.sections()) {
      const std::optional<std::int64_t> number = section_id(id);
      // A refused id adds nothing, and an action whose ids are all refused gets no entry, because
      // read[name] is reached only past this check.
      if (!number) continue;
      read[name].insert(read_record(section, *number));  // a second record of one id keeps the first
    }
  }
  actions_ = std::move(read);
  return true;
}

bool SaveThroughTemporary(const ini::ini_file& file, const std::wstring& path, std::uint16_t attempts) {
  const std::wstring temporary = path + L".tmp";
  if (!file.save(temporary)) {
    plx::files::delete_file(temporary, 1);
    return false;
  }
  return plx::files::move_file(temporary, path, true, attempts);
}

bool ActionRecords::WriteActionRecords(const std::wstring& path) const {
  ini::ini_file file;
  if (!file.load(path)) {
    // Only a missing file may start from an empty document; one that exists but fails to load ends
    // the write here, since saving would drop the keys it holds.
    if (plx::files::file_exists(path)) return false;
    file = ini::ini_file();
  }
  for (const auto& [name, records] : actions_) {
    ini::ini_section& action = file.get_section(L"Actions").get_section(name);
    for (const ActionRecord& record : records) write_record(action.get_section(std::to_wstring(record.id)), record);
  }
  return SaveThroughTemporary(file, path, 1);
}

bool ActionRecords::SetActionRecord(const std::wstring& action, const ActionRecord& record) {
  records& held = actions_[action];
  // The set compares ids alone, so found may differ in its other fields; operator== then compares
  // the whole record.
  const auto found = held.find(record);
  if (found != held.end()) {
    if (*found == record) return false;
    // insert ignores a record whose id is already held, so the old one has to go first.
    held.erase(found);
  }
  held.insert(record);
  return true;
}

bool ActionRecords::AddActionRecord(const std::wstring& action, const ActionRecord& record) {
  return actions_[action].insert(record).second;
}

}  // namespace plx::mervik
