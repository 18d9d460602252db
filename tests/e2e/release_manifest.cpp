// The end-to-end release's manifest (see release_manifest.h).
#include "tests/e2e/release_manifest.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "base/files/directories/directories.h"
#include "base/helpers/file_content.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "system/registry/registry_functions.h"
#include "tools/sign/host_files.h"

namespace plx::e2e {

namespace {

// Symbols are replaced in the table's order, so a value put in for one may itself hold a later
// one. With the program folder "C:\P", "%ROPATH%\a.dll" becomes "C:\P\a.dll".
std::wstring expand(std::wstring text, const product_places& places) {
  const std::pair<const wchar_t*, const std::wstring*> symbols[] = {{L"%SETUPPATH%", &places.setup},
                                                                     {L"%ROPATH%", &places.program},
                                                                     {L"%RWPATH%", &places.data},
                                                                     {L"%PRODUCTKEY%", &places.product_key}};
  for (const auto& [symbol, value] : symbols) {
    // The search goes on behind the inserted value; a value that held its own symbol would
    // otherwise be replaced without end.
    for (std::size_t at = text.find(symbol); at != std::wstring::npos; at = text.find(symbol, at + value->size())) {
      text.replace(at, std::wcslen(symbol), *value);
    }
  }
  return text;
}

// Names are not trimmed and duplicates fall together: "a,b,a" gives a and b.
std::set<std::string> split_steps(const std::string& text) {
  std::set<std::string> steps;
  std::istringstream in(text);
  for (std::string step; std::getline(in, step, ',');) steps.insert(step);
  return steps;
}

bool file_holds(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  if (!files::file_exists(path)) return false;
  try {
    return files::get_file_content(path) == bytes;
  } catch (const std::exception&) {
    // An installed file that cannot be read counts as different, so the comparison goes on to the
    // next entry.
    return false;
  }
}

// The text of a REG_SZ value; false when it is not there.
bool value_text(const manifest_entry& entry, std::wstring& text) {
  return registry::get_string(HKEY_LOCAL_MACHINE, entry.where.c_str(), entry.name.c_str(), text);
}

bool present(const manifest_entry& entry) {
  std::wstring text;
  return entry.is_file ? files::file_exists(entry.where) : value_text(entry, text);
}

bool matches(const manifest_entry& entry, const std::filesystem::path& sources) {
  if (entry.is_file) return file_holds(entry.where, sign::read_all((sources / entry.source).string()));
  std::wstring text;
  return value_text(entry, text) && text == entry.text;
}

std::string shown(const manifest_entry& entry) {
  return platform::to_utf8(entry.is_file ? entry.where : L"HKLM\\" + entry.where + L" " + entry.name);
}

}  // namespace

std::vector<manifest_entry> read_manifest(const std::filesystem::path& file, const product_places& places) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::vector<manifest_entry> manifest;
  std::string line;
  // Skipped lines are counted too, so the number in an error is the line's place in the file.
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string kind, steps, where, name;
    // These words end at white space, so a place holds none in the manifest itself; symbols are
    // expanded only after the split, so the real path may. A value's line has its name as a fourth
    // word, and the rest of the line, spaces included, is the source or the text: "value a HKLM\K
    // N two words" gives the name "N" and the text "two words".
    words >> kind >> steps >> where;
    manifest_entry entry;
    entry.steps = split_steps(steps);
    if (kind == "value") words >> name;
    std::string rest;
    std::getline(words >> std::ws, rest);
    if ((kind != "file" && kind != "value") || rest.empty()) {
      throw std::runtime_error("manifest line " + std::to_string(number) + ": " + line);
    }
    entry.is_file = kind == "file";
    std::wstring key = expand(platform::from_utf8(where), places);
    // The registry calls get the root as HKEY_LOCAL_MACHINE, so the prefix's five characters are
    // cut off; shown() puts them back for messages.
    if (!entry.is_file && key.rfind(L"HKLM\\", 0) == 0) key = key.substr(5);
    entry.where = key;
    entry.name = platform::from_utf8(name);
    if (entry.is_file) {
      entry.source = rest;
    } else {
      entry.text = expand(platform::from_utf8(rest), places);
    }
    manifest.push_back(std::move(entry));
  }
  return manifest;
}

// The steps are tried in the order of kSteps, so contents that two steps share are reported as the
// earlier one. "other" means that the place is taken, but by the contents of no step.
std::string state_of(const std::vector<manifest_entry>& manifest, const manifest_entry& entry,
                     const std::filesystem::path& sources) {
  if (!present(entry)) return "absent";
  for (const char* step : kSteps) {
    for (const manifest_entry& candidate : manifest) {
      // Places are compared letter by letter, case included, so the lines for one file or value
      // must spell it alike.
      if (candidate.is_file != entry.is_file || candidate.where != entry.where || candidate.name != entry.name ||
          !candidate.steps.count(step)) {
        continue;
      }
      if (matches(candidate, sources)) return step;
    }
  }
  return "other";
}

// The first pass checks what the step must have, the second what it must not have. A file that one
// step lists with old bytes and this step with new ones is compared with the new ones alone.
std::vector<std::string> differences(const std::vector<manifest_entry>& manifest, const std::string& step,
                                     const std::filesystem::path& sources) {
  std::vector<std::string> found;
  std::set<std::pair<std::wstring, std::wstring>> named;
  for (const manifest_entry& entry : manifest) {
    if (!entry.steps.count(step)) continue;
    // Noted before the checks, so that the second pass skips this place even when another step's
    // entry names it too.
    named.insert({entry.where, entry.name});
    if (!present(entry)) {
      found.push_back(shown(entry) + " is missing");
    } else if (!matches(entry, sources)) {
      std::wstring text;
      // The comma operator reads the value into `text` before it is converted.
      found.push_back(shown(entry) + (entry.is_file ? " is not the bytes of " + entry.source
                                                    : " is '" + (value_text(entry, text), platform::to_utf8(text)) +
                                                          "', not '" + platform::to_utf8(entry.text) + "'"));
    }
  }
  for (const manifest_entry& entry : manifest) {
    if (named.count({entry.where, entry.name})) continue;
    // A leftover that several steps list is reported once.
    named.insert({entry.where, entry.name});
    if (present(entry)) found.push_back(shown(entry) + " is still there");
  }
  return found;
}

}  // namespace plx::e2e
