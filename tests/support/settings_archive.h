// Stored settings archives made at test time (docs/formats/settings-archive.md): the manifest's categories,
// the files of the categories at their places (the user's folder's below "USRDIR"), and the hostile entries
// that an import must refuse, written by minizip's writer into the machine.
//
// Threading: the test's thread.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "packages/archive/tests/archive_writers.h"

namespace plx::testing {

class settings_archive {
 public:
  // The category's key in the manifest's [Settings]; an empty value names it without making it present.
  settings_archive& category(const std::string& name, const std::string& value = "1") {
    manifest_[name] = value;
    return *this;
  }
  // An entry at `name` (UTF-8, "\" or "/" between folders).
  settings_archive& file(const std::string& name, const std::string& data) {
    entries_.push_back({name, data});
    return *this;
  }
  settings_archive& entry(packers::test::TestEntry e) {
    entries_.push_back(std::move(e));
    return *this;
  }
  // Without "settings.manifest" at all.
  settings_archive& without_manifest() {
    manifest_written_ = false;
    return *this;
  }

  std::string manifest_text() const {
    std::string text = "[Settings]\r\n";
    for (const auto& [name, value] : manifest_) text += name + "=" + value + "\r\n";
    return text;
  }

  // Writes the archive at a host path of the machine: the manifest first, then the entries in order.
  void write(const std::filesystem::path& host) const {
    std::vector<packers::test::TestEntry> all;
    if (manifest_written_) all.push_back({"settings.manifest", manifest_text()});
    all.insert(all.end(), entries_.begin(), entries_.end());
    packers::test::MakeZip(host, all);
  }

 private:
  std::map<std::string, std::string> manifest_;
  std::vector<packers::test::TestEntry> entries_;
  bool manifest_written_ = true;
};

// One hostile entry each: two that climb out of the archive's folder, a rooted and a drive path, a link, and a
// second entry under a name the archive already holds.
inline std::vector<std::vector<packers::test::TestEntry>> hostile_settings_entries() {
  using packers::test::TestEntry;
  return {
      {{"..\\..\\x.ini", "[a]\r\nb=1\r\n"}},
      {{"\\abs.ini", "[a]\r\nb=1\r\n"}},
      {{"C:\\drive.ini", "[a]\r\nb=1\r\n"}},
      {{"FileSystemShield.ini", "C:\\Windows", TestEntry::kSymlink}},
      {{"FileSystemShield.ini", "[a]\r\nb=1\r\n"}, {"FileSystemShield.ini", "[a]\r\nb=2\r\n"}},
  };
}

}  // namespace plx::testing
