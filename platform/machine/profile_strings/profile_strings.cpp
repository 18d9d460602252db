/*
 * Reads and edits INI files as lists of text lines: a call loads the whole file through the
 * platform's file functions and works on the lines in memory. Reading finds the value and turns it
 * into a number; writing changes one key or section and stores the whole file again, and only when
 * something changed. The lines not touched, comments and blanks among them, keep their text and
 * order. The encoding found on reading is carried along, so a file is written back in the one it
 * had. Nothing is kept between calls.
 */
#include "platform/machine/profile_strings/profile_strings.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/locales/code_pages.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace {

// Lines are held without their line ends. utf16 stays false for a missing file, so a newly created
// one is written in the ANSI code page.
struct ini_text {
  std::vector<std::wstring> lines;
  bool utf16 = false;
};

std::wstring trimmed(std::wstring_view s) {
  // Blanks are spaces and tabs only; a string of nothing else becomes empty.
  const auto first = s.find_first_not_of(L" \t");
  if (first == std::wstring_view::npos) return {};
  const auto last = s.find_last_not_of(L" \t");
  return std::wstring(s.substr(first, last - first + 1));
}

// The name of a "[section]" line, or nothing.
std::optional<std::wstring> section_of(const std::wstring& line) {
  const std::wstring t = trimmed(line);
  if (t.size() < 2 || t.front() != L'[') return std::nullopt;
  // Text after the first closing bracket is ignored: "[ net ] ; note" names the section "net". A
  // line without the bracket is no header.
  const auto close = t.find(L']');
  if (close == std::wstring::npos) return std::nullopt;
  return trimmed(std::wstring_view(t).substr(1, close - 1));
}

bool is_key_line(const std::wstring& line, const wchar_t* key) {
  // The first equals sign separates name and value, so "path=a=b" has the key "path".
  const auto eq = line.find(L'=');
  return eq != std::wstring::npos && plx::platform::iequals(trimmed(std::wstring_view(line).substr(0, eq)), key);
}

std::wstring ansi_to_wide(const std::string& bytes) {
  // The conversion call treats a length of 0 as an error, so empty input is answered here.
  // Otherwise the first call only measures and the second fills the buffer.
  if (bytes.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

std::string wide_to_ansi(const std::wstring& text) {
  if (text.empty()) return {};
  // Characters that the code page cannot express are replaced by its default character.
  const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Reads the file's lines; a missing file is empty. False with the last error set when it cannot be read.
bool read_ini(const std::wstring& path, ini_text& out) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // A missing file is a success with no lines, so that a write can create it. Other errors, such
    // as a missing folder, fail and stay in the last error.
    const DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND;
  }
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(h);
  std::wstring text;
  // The bytes are compared as unsigned, because a signed char holding 0xFF would equal -1 and
  // never match.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    out.utf16 = true;
    text = plx::platform::from_utf16le(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 2, bytes.size() - 2);
  } else {
    text = ansi_to_wide(bytes);
  }
  std::size_t start = 0;
  // "a\r\nb\r\n" gives two lines, not three: the loop ends once start reaches the end of the text.
  // Lines ending in a bare \n are accepted too.
  while (start < text.size()) {
    auto end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    out.lines.push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

bool write_ini(const std::wstring& path, const ini_text& ini) {
  std::wstring text;
  // Each line gets \r\n, the last one included, so a file with bare \n ends is converted by its
  // first change.
  for (const auto& line : ini.lines) text += line + L"\r\n";
  std::string bytes;
  if (ini.utf16) {
    const auto image = plx::platform::to_utf16le(text);
    bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(image.data()), image.size());
  } else {
    bytes = wide_to_ansi(text);
  }
  // OPEN_ALWAYS creates a missing file but keeps the length of an existing one.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // SetEndOfFile cuts at the position the write reached. Without it, a file shrinking from 40 to
  // 25 bytes would keep 15 old bytes at its end.
  const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size() && SetEndOfFile(h);
  // Saved before CloseHandle, which may change the last error.
  const DWORD e = GetLastError();
  CloseHandle(h);
  if (!ok) SetLastError(e);
  return ok;
}

// Applies the change to the lines; false when nothing changed.
bool apply(ini_text& ini, const wchar_t* section, const wchar_t* key, const wchar_t* value) {
  auto& lines = ini.lines;
  std::size_t begin = lines.size();  // the section's header line
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto name = section_of(lines[i]);
    if (name && plx::platform::iequals(*name, section)) {
      begin = i;
      break;
    }
  }
  // begin still at lines.size() means that no header matched. A deletion then has nothing to do,
  // while a value brings its section along at the end of the file.
  if (begin == lines.size()) {
    if (!key || !value) return false;
    lines.push_back(L"[" + std::wstring(section) + L"]");
    lines.push_back(std::wstring(key) + L"=" + value);
    return true;
  }
  std::size_t end = begin + 1;  // one past the section's last line
  while (end < lines.size() && !section_of(lines[end])) ++end;
  // A null key removes the section with its header, whatever the value is.
  if (!key) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(begin), lines.begin() + static_cast<std::ptrdiff_t>(end));
    return true;
  }
  for (std::size_t i = begin + 1; i < end; ++i) {
    if (!is_key_line(lines[i], key)) continue;
    // Only the first matching line is replaced or removed, the same one find_value() reads. The
    // new line takes the caller's spelling of the key.
    if (value) {
      lines[i] = std::wstring(key) + L"=" + value;
    } else {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return true;
  }
  if (!value) return false;
  // Keeps the blank lines before the next section where they are. For "[a]", "x=1", "", "[b]", end
  // is 3 and at falls to 2, so the new key lands right below "x=1". Stopping at begin + 1 keeps it
  // under the header.
  std::size_t at = end;  // after the section's last non-blank line
  while (at > begin + 1 && trimmed(lines[at - 1]).empty()) --at;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::wstring(key) + L"=" + value);
  return true;
}

std::wstring windows_path(const wchar_t* file) {
  std::wstring path = file;
  // "app.ini" becomes C:\Windows\app.ini; a name with a slash, backslash or colon is used as
  // given.
  if (path.find_first_of(L"\\/:") == std::wstring::npos) {
    path = plx::platform::current_machine().windows_dir() + L"\\" + path;
  }
  return path;
}

// The trimmed value of the first `key` line of `[section]`, or nothing.
std::optional<std::wstring> find_value(const ini_text& ini, const wchar_t* section, const wchar_t* key) {
  bool inside = false;
  for (const std::wstring& line : ini.lines) {
    if (const auto name = section_of(line)) {
      // Decided anew at each header, so keys before the first one never match, and a later section
      // of the same name is searched as well.
      inside = plx::platform::iequals(*name, section);
      continue;
    }
    // is_key_line() has ensured the equals sign exists. An empty value is returned as an empty
    // string, distinct from no value.
    if (inside && is_key_line(line, key)) return trimmed(std::wstring_view(line).substr(line.find(L'=') + 1));
  }
  return std::nullopt;
}

// Expects trimmed text. "12ab" gives 12, "abc" gives 0, and "-0x10" gives 16 negated, which is
// 0xFFFFFFF0.
UINT parse_number(const std::wstring& text) {
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == L'-' || text[at] == L'+')) negative = text[at++] == L'-';
  unsigned base = 10;
  // A prefix needs both characters, so a lone "0" stays decimal.
  if (at + 1 < text.size() && text[at] == L'0' && (text[at + 1] == L'x' || text[at + 1] == L'X')) {
    base = 16;
    at += 2;
  }
  UINT value = 0;
  for (; at < text.size(); ++at) {
    const wchar_t c = text[at];
    unsigned digit = 0;
    if (c >= L'0' && c <= L'9') {
      digit = static_cast<unsigned>(c - L'0');
    } else if (base == 16 && c >= L'a' && c <= L'f') {
      digit = static_cast<unsigned>(c - L'a' + 10);
    } else if (base == 16 && c >= L'A' && c <= L'F') {
      digit = static_cast<unsigned>(c - L'A' + 10);
    } else {
      break;
    }
    value = value * base + digit;  // wraps as a 32-bit number does
  }
  // Unsigned subtraction is defined to wrap: "-5" comes back as 4294967291.
  return negative ? 0u - value : value;
}

}  // namespace

UINT WINAPI GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR file) {
  // A negative default passes through the unsigned result: -1 is returned as 0xFFFFFFFF.
  const UINT fallback = static_cast<UINT>(def);
  if (!section || !key || !file || !*file) return fallback;
  ini_text ini;
  if (!read_ini(windows_path(file), ini)) return fallback;
  const auto value = find_value(ini, section, key);
  if (!value || value->empty()) return fallback;
  return parse_number(*value);
}

BOOL WINAPI WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  if (!section) {
    if (!key && !value) return FALSE;  // a flush: nothing is cached here
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!file || !*file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::wstring path = windows_path(file);
  ini_text ini;
  if (!read_ini(path, ini)) return FALSE;
  // Deleting something that is not there succeeds without writing, so it does not create a missing
  // file either.
  if (!apply(ini, section, key, value)) return TRUE;
  return write_ini(path, ini) ? TRUE : FALSE;
}
