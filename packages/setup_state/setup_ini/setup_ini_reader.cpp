// The reader of the current layout of setup.ini, with the fallbacks that fill what files of older engines
// kept elsewhere ([product.parts.*], [product.groups], [products.vps.scanner.*]).
#include <cwctype>

#include "base/encoding/base64.h"
#include "base/ini/ini_file.h"
#include "packages/setup_state/setup_ini/setup_ini.h"
#include "packages/setup_state/setup_ini/setup_ini_numbers.h"
#include "packages/setup_state/setup_ini/start_type_names.h"
#include "platform/base/wide.h"

namespace plx::mervik {

namespace {

using detail::strict_int;
using detail::strict_int64;

const ini::ini_section& section_of(const ini::ini_file& file, std::wstring_view path) { return file.find_section(path); }

// Two characters per byte; odd length gives nothing, and so does any character that is no hexadecimal digit.
std::vector<std::uint8_t> dsa_from_hex(const std::wstring& text) {
  std::vector<std::uint8_t> bytes;
  if (text.size() % 2 != 0) return bytes;
  const auto nibble = [](wchar_t c) -> int {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
  };
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = nibble(text[i]);
    const int low = nibble(text[i + 1]);
    if (high < 0 || low < 0) return {};
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}

PartVersion read_part_version(const ini::ini_section& section) {
  PartVersion version;
  version.name = section.get_string(L"name", {});
  version.version = strict_int(section, L"version", 0);
  version.time = strict_int64(section, L"time", 0);
  version.dsa = dsa_from_hex(section.get_string(L"dsa", {}));
  return version;
}

// A name compared without regard to case; other text keeps the phase's default.
template <typename Enum, std::size_t N>
void read_start_type(const ini::ini_section& section, const wchar_t* key,
                     const std::pair<const wchar_t*, Enum> (&names)[N], Enum& into) {
  const std::wstring text = section.get_string(key, {});
  for (const auto& [name, value] : names) {
    if (ini::same_name(text, name)) {
      into = value;
      return;
    }
  }
}

void read_delayed_installation(const ini::ini_section& delayed, SetupIni& into) {
  into.delayed_needed = strict_int(delayed, L"IsNeeded", 0) != 0;
  if (delayed.keys().count(L"SessionId")) into.session_id = strict_int(delayed, L"SessionId", 0);
  const std::vector<std::uint8_t> bytes = plx::strings::Base64Decode(delayed.get_string(L"CmdLine", {}));
  into.delayed_command_line = plx::platform::from_utf16le(bytes);
  for (const auto& [name, phase_section] : delayed.sections()) {
    const auto number = static_cast<std::uint8_t>(detail::strict_int32_text(name) & 0xFF);
    if (number == 0) continue;
    DelayedPhase phase;
    read_start_type(phase_section, L"SetupStartType", detail::kSetupStartTypeNames, phase.setup_start_type);
    read_start_type(phase_section, L"SetupProgressType", detail::kSetupProgressTypeNames, phase.setup_progress_type);
    read_start_type(phase_section, L"UiStartType", detail::kUiStartTypeNames, phase.ui_start_type);
    for (const auto& [component, value] : phase_section.find_section(L"Components").keys()) {
      phase.components.insert(component);
    }
    into.delayed_phases[number] = std::move(phase);
  }
}

// A "name,version,time" line of [product.parts.current] or [product.parts.latest], taken only where the part's
// own section left the version empty.
void read_summary_lines(const ini::ini_section& lines, bool latest, SetupIni& into) {
  for (const auto& [part_name, line] : lines.keys()) {
    const std::vector<std::wstring> pieces = detail::split(line, L',');
    if (pieces.size() != 3 || pieces[0] == L"iex") continue;
    const auto existing = into.parts.find(part_name);
    if (existing != into.parts.end()) {
      const PartVersion& held = latest ? existing->second.latest : existing->second.current;
      if (held.version != 0) continue;
    }
    PartVersion& target = latest ? into.parts[part_name].latest : into.parts[part_name].current;
    target.name = pieces[0];
    target.version = static_cast<std::int32_t>(detail::strict_uint32(pieces[1], 10));
    target.time = detail::strict_int64_text(pieces[2]);
  }
}

}  // namespace

bool SetupIni::ReadCurrentFormat(const ini::ini_file& file) {
  const ini::ini_section& common = section_of(file, L"Common");
  guid = common.get_string(L"GUID", guid);
  guid_created = strict_int64(common, L"GuidCreated", 0);
  edition = strict_int(common, L"Edition", -1);
  real_edition = strict_int(common, L"RealEdition", -1);
  new_edition = strict_int(common, L"NewEdition", -1);
  sub_edition = common.get_string(L"SubEdition", {});
  new_sub_edition = common.get_string(L"NewSubEdition", {});
  product_id = common.get_string(L"ProductId", {});
  build_id = common.get_string(L"BuildId", {});
  cookie = common.get_string(L"Cookie", {});
  debug = strict_int(common, L"Debug", 0) != 0;

  const ini::ini_section& installer = section_of(file, L"NewInstaller");
  new_installer.directory = installer.get_string(L"Directory", {});
  if (new_installer.directory.empty()) new_installer.directory = common.get_string(L"NewDirectoryName", L"New");
  new_installer.launcher = installer.get_string(L"Launcher", L"mervik.exe");
  new_installer.params = installer.get_string(L"Params", {});
  psh = common.get_string(L"Psh", {});
  ga_cid = common.get_string(L"GaCid", {});

  previous_editions.clear();
  const std::wstring previous = common.get_string(L"PreviousEditions", {});
  if (!previous.empty()) {
    for (const std::wstring& piece : detail::split(previous, L',')) {
      previous_editions.push_back(detail::strict_int32_text(piece));
    }
  }

  if (const ini::ini_section* delayed = file.find_section_or_null(L"DelayedInstallation")) {
    read_delayed_installation(*delayed, *this);
  }

  for (const auto& [name, section] : section_of(file, L"parts").sections()) {
    PartState& part = parts[name];
    part.current = read_part_version(section.find_section(L"current"));
    part.latest = read_part_version(section.find_section(L"latest"));
    for (const auto& [group, value] : section.find_section(L"groups").keys()) {
      part.groups[group] = strict_int(section.find_section(L"groups"), group, 0);
    }
  }

  read_summary_lines(section_of(file, L"product.parts.current"), false, *this);
  read_summary_lines(section_of(file, L"product.parts.latest"), true, *this);

  PartState& program = parts[L"program"];
  if (program.groups.empty()) {
    const ini::ini_section& groups = section_of(file, L"product.groups");
    for (const auto& [group, value] : groups.keys()) program.groups[group] = strict_int(groups, group, 0) != 0 ? 1 : 0;
  }
  PartState& vps = parts[L"vps"];
  if (vps.groups.empty() && file.HasSection(L"products.vps.scanner")) {
    const ini::ini_section& scanner = section_of(file, L"products.vps.scanner");
    const ini::ini_section& current = scanner.find_section(L"current");
    const ini::ini_section& latest = scanner.find_section(L"latest");
    vps.current.version = strict_int(current, L"version", 0);
    vps.current.time = strict_int64(current, L"time", 0);
    vps.latest.version = strict_int(latest, L"version", 0);
    vps.latest.time = strict_int64(latest, L"time", 0);
    const ini::ini_section& groups = scanner.find_section(L"groups");
    for (const auto& [group, value] : groups.keys()) vps.groups[group] = strict_int(groups, group, 0);
  }
  return true;
}

}  // namespace plx::mervik
