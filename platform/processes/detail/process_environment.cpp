#include "platform/processes/detail/process_environment.h"

#include <thread>

#include "platform/base/wide.h"

namespace plx::platform::detail {

bool split_environment_string(std::wstring_view text, environment_entry& out) {
  if (text.size() < 2) return false;
  const std::size_t eq = text.find(L'=', 1);
  if (eq == std::wstring_view::npos) return false;
  out.first.assign(text.substr(0, eq));
  out.second.assign(text.substr(eq + 1));
  return true;
}

environment_list parse_block(const wchar_t* block, std::size_t max_chars) {
  environment_list env;
  std::size_t i = 0;
  while (block && i < max_chars && block[i] != L'\0') {
    std::size_t end = i;
    while (end < max_chars && block[end] != L'\0') ++end;
    environment_entry e;
    // Strings without '=' are kept out of the block, as the loader ignores them.
    if (split_environment_string(std::wstring_view(block + i, end - i), e)) env.push_back(std::move(e));
    i = end + 1;
  }
  return env;
}

environment_list parse_block(const char* block, std::size_t max_bytes) {
  environment_list env;
  std::size_t i = 0;
  while (block && i < max_bytes && block[i] != '\0') {
    std::size_t end = i;
    while (end < max_bytes && block[end] != '\0') ++end;
    environment_entry e;
    if (split_environment_string(from_utf8(std::string_view(block + i, end - i)), e)) env.push_back(std::move(e));
    i = end + 1;
  }
  return env;
}

// One entry per line; '\' and line ends inside names and values are escaped.
std::string encode_environment(const environment_list& env) {
  std::string out;
  for (const auto& [name, value] : env) {
    const std::string line = to_utf8(name + L"=" + value);
    for (char c : line) {
      if (c == '\\') {
        out += "\\\\";
      } else if (c == '\n') {
        out += "\\n";
      } else {
        out.push_back(c);
      }
    }
    out.push_back('\n');
  }
  return out;
}

environment_list decode_environment(std::string_view text) {
  environment_list env;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      line.push_back(text[++i] == 'n' ? '\n' : text[i]);
    } else if (c == '\n') {
      environment_entry e;
      if (split_environment_string(from_utf8(line), e)) env.push_back(std::move(e));
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  environment_entry e;
  if (!line.empty() && split_environment_string(from_utf8(line), e)) env.push_back(std::move(e));
  return env;
}

namespace {

const wchar_t* architecture_name(const std::wstring& arch) {
  if (arch == L"x86") return L"x86";
  if (arch == L"arm64") return L"ARM64";
  return L"AMD64";
}

}  // namespace

environment_list profile_environment(const machine& m) {
  const machine_profile& p = m.profile();
  const std::wstring win = m.windows_dir();
  const std::wstring sys = m.system_dir();
  const std::wstring user = m.user_profile_dir();
  const bool os64 = p.is_64bit_os();
  const bool wow = p.is_wow64();
  // A 32-bit program on a 64-bit system sees the x86 folders as its own.
  const std::wstring native_pf = L"C:\\Program Files";
  const std::wstring x86_pf = os64 ? L"C:\\Program Files (x86)" : native_pf;
  const std::wstring own_pf = wow ? x86_pf : native_pf;
  const std::wstring computer = upcase(p.computer_name);
  const unsigned cpus = p.processors;

  environment_list env;
  auto add = [&env](const std::wstring& name, const std::wstring& value) { set_variable(env, name, value); };
  add(L"ALLUSERSPROFILE", L"C:\\ProgramData");
  add(L"APPDATA", user + L"\\AppData\\Roaming");
  add(L"CommonProgramFiles", own_pf + L"\\Common Files");
  if (os64) {
    add(L"CommonProgramFiles(x86)", x86_pf + L"\\Common Files");
    add(L"CommonProgramW6432", native_pf + L"\\Common Files");
  }
  add(L"COMPUTERNAME", computer);
  add(L"ComSpec", sys + L"\\cmd.exe");
  add(L"HOMEDRIVE", L"C:");
  add(L"HOMEPATH", user.substr(2));
  add(L"LOCALAPPDATA", user + L"\\AppData\\Local");
  add(L"LOGONSERVER", L"\\\\" + computer);
  add(L"NUMBER_OF_PROCESSORS", std::to_wstring(cpus));
  add(L"OS", L"Windows_NT");
  add(L"Path", sys + L";" + win + L";" + sys + L"\\Wbem;" + sys + L"\\WindowsPowerShell\\v1.0\\;" + user +
                   L"\\AppData\\Local\\Microsoft\\WindowsApps;");
  add(L"PATHEXT", L".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC");
  add(L"PROCESSOR_ARCHITECTURE", architecture_name(p.process_architecture));
  if (wow) add(L"PROCESSOR_ARCHITEW6432", architecture_name(p.architecture));
  add(L"ProgramData", L"C:\\ProgramData");
  add(L"ProgramFiles", own_pf);
  if (os64) {
    add(L"ProgramFiles(x86)", x86_pf);
    add(L"ProgramW6432", native_pf);
  }
  add(L"PUBLIC", L"C:\\Users\\Public");
  add(L"SESSIONNAME", L"Console");
  add(L"SystemDrive", L"C:");
  add(L"SystemRoot", win);
  add(L"TEMP", user + L"\\AppData\\Local\\Temp");
  add(L"TMP", user + L"\\AppData\\Local\\Temp");
  add(L"USERDOMAIN", computer);
  add(L"USERNAME", p.user_name);
  add(L"USERPROFILE", user);
  add(L"windir", win);
  return env;
}

std::optional<std::size_t> find_variable(const environment_list& env, std::wstring_view name) {
  for (std::size_t i = 0; i < env.size(); ++i) {
    if (iequals(env[i].first, name)) return i;
  }
  return std::nullopt;
}

void set_variable(environment_list& env, std::wstring_view name, std::wstring_view value) {
  if (auto at = find_variable(env, name)) {
    env[*at].second.assign(value);
    return;
  }
  const std::wstring key = upcase(name);
  auto it = env.begin();
  while (it != env.end() && upcase(it->first) < key) ++it;
  env.insert(it, environment_entry{std::wstring(name), std::wstring(value)});
}

std::wstring expand_variables(std::wstring_view text, const environment_list& env) {
  std::wstring out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != L'%') {
      out.push_back(text[i++]);
      continue;
    }
    const std::size_t close = text.find(L'%', i + 1);
    if (close == std::wstring_view::npos) {
      out.append(text.substr(i));
      break;
    }
    const std::wstring_view name = text.substr(i + 1, close - i - 1);
    const auto at = name.empty() ? std::nullopt : find_variable(env, name);
    if (at) {
      out += env[*at].second;
    } else {
      out.append(text.substr(i, close - i + 1));
    }
    i = close + 1;
  }
  return out;
}

}  // namespace plx::platform::detail
