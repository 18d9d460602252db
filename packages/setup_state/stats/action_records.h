// Action records: named one-off actions with the command line, edition and version ranges they apply to, a
// status and the time they were applied, kept by the installer statistics in Stats.ini under
// [Actions.<name>.<id>]. Writing merges the records into the file, keeping every key others wrote.
//
// Threading: a plain value, not shared between threads.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "framework/engine_values/version_quad.h"

namespace plx::ini {
class ini_file;
}

namespace plx::mervik {

// Saves `file` to `path` with ".tmp" appended and moves that over `path` (replacing it, `attempts` tries), so
// that `path` is always the old or the new file; a failed save leaves `path` as it was.
bool SaveThroughTemporary(const ini::ini_file& file, const std::wstring& path, std::uint16_t attempts);

struct ActionRecord {
  std::int64_t id = 0;
  std::wstring cmdline;
  std::int32_t ver_from = -1;  // -1: no bound
  std::int32_t ver_to = -1;
  std::int32_t edition_from = -1;
  std::int32_t edition_to = -1;
  std::int32_t status = 0;
  std::int64_t applied = 0;
  VersionQuad ver_res_from;
  VersionQuad ver_res_to;
  bool operator==(const ActionRecord&) const = default;
};

struct ActionRecordById {
  bool operator()(const ActionRecord& a, const ActionRecord& b) const { return a.id < b.id; }
};

class ActionRecords {
 public:
  using records = std::set<ActionRecord, ActionRecordById>;

  // False, with the records untouched, when the document has no [Actions]; otherwise replaces every record.
  // A numeric key that holds no number of its width raises std::invalid_argument.
  bool ReadActionRecords(const ini::ini_file& document);
  // Merges every record into the file at `path` through "<path>.tmp"; an existing file that cannot be read
  // is never replaced.
  bool WriteActionRecords(const std::wstring& path) const;
  // False, and nothing changes, when the action already holds a record with that id.
  bool AddActionRecord(const std::wstring& action, const ActionRecord& record);
  // Adds the record or replaces the action's record of that id; false when it held that very record.
  bool SetActionRecord(const std::wstring& action, const ActionRecord& record);

  const std::map<std::wstring, records>& actions() const { return actions_; }

 private:
  std::map<std::wstring, records> actions_;
};

}  // namespace plx::mervik
