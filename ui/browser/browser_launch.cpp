// Browser command lines and their start.
#include "ui/browser/browser_launch.h"

#include <cstdio>
#include <exception>

#include "base/log/front_end.h"
#include "framework/strings/conversions.h"
#include "platform/base/wide.h"
#include "platform/processes/processes.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/security/security.h"
#include "system/processes/security/tokens.h"
#include "ui/browser/browser_table.h"

// Launching runs from LaunchBrowser downwards: it converts both texts to UTF-16, picks the token
// to start with, then builds and tries one command line after another until a process starts.
// BuildBrowserCommandLine does the text work without side effects and relies on
// EncodeUrlForCommandLine to refuse or encode the URL. Refused text ends the whole attempt, while
// a command that fails to start only moves on to the next. The token is obtained once, shared by
// the attempts and closed at the end.
#define BROWSER_LAUNCH_SITE ::plx::log::LogSite("plx_ui", "B7C30E15", __LINE__)

namespace plx::ui::browser {

namespace {

// The size test comes first so that a text shorter than the prefix fails instead of being compared
// in part.
bool starts_with_ignoring_case(const std::wstring& text, std::wstring_view prefix) {
  return text.size() >= prefix.size() && platform::iequals(std::wstring_view(text).substr(0, prefix.size()), prefix);
}

// What would let a URL split its argument or end a quoted one.
bool needs_encoding(wchar_t c) {
  // The last range is the C1 controls. Surrogates are never selected here, which lets the encoder
  // convert one UTF-16 unit at a time.
  return c <= 0x20 || c == L'"' || c == L'\\' || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

// Writes one escape for each UTF-8 byte, so a blank becomes %20 and U+0085 becomes %C2%85.
void append_percent_encoded(std::wstring& out, wchar_t c) {
  for (const char byte : strings::to_narrow_utf8(std::wstring_view(&c, 1))) {
    // Room for the percent sign, two digits and the terminator.
    wchar_t hex[4];
    // Without the cast, a byte from 0x80 up could be sign-extended and print more than two digits.
    std::swprintf(hex, 4, L"%%%02X", static_cast<unsigned char>(byte));
    out += hex;
  }
}

// Whether this process runs elevated; unknown counts as elevated.
bool process_elevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return true;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const BOOL read = GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size);
  CloseHandle(token);
  // A failed query counts as elevated, which sends the launch down the path with the session
  // user's token.
  return !read || elevation.TokenIsElevated != 0;
}

// A primary token of the active session's user; null when there is none.
HANDLE session_user_primary_token() {
  // The caller owns the returned handle and must close it. Exceptions end here as a log entry, so
  // the caller has only null to check.
  try {
    const systools::SessionUserToken user = systools::GetActiveSessionUserToken();
    HANDLE primary = nullptr;
    // CreateProcessAsUserW needs a primary token with these three access rights.
    if (DuplicateTokenEx(user.get(), TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE | TOKEN_QUERY, nullptr,
                         SecurityImpersonation, TokenPrimary, &primary)) {
      return primary;
    }
    log::Warning(BROWSER_LAUNCH_SITE, "LaunchBrowser: the session user's token cannot be duplicated: {}", GetLastError());
  } catch (const std::exception& e) {
    log::Warning(BROWSER_LAUNCH_SITE, "LaunchBrowser: no user token of the active session: {}", e.what());
  }
  return nullptr;
}

// Takes the line by value because CreateProcessW may write into the buffer it is given. A null
// token means a start with this process's own token. True says only that the process was created.
bool start(HANDLE token, std::wstring line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  const BOOL ok = token ? CreateProcessAsUserW(token, nullptr, line.data(), nullptr, nullptr, FALSE,
                                               NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &started)
                        : CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                                         nullptr, &startup, &started);
  if (!ok) return false;
  // Closing both handles does not end the browser; it only drops this process's references.
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return true;
}

}  // namespace

std::wstring EncodeUrlForCommandLine(const std::wstring& url) {
  // An empty result doubles as the refusal, since an accepted URL has at least its scheme.
  if (!starts_with_ignoring_case(url, L"http://") && !starts_with_ignoring_case(url, L"https://")) return {};
  std::wstring encoded;
  encoded.reserve(url.size());
  for (const wchar_t c : url) {
    if (needs_encoding(c)) {
      append_percent_encoded(encoded, c);
    } else {
      // A percent sign passes unchanged, so escapes already in the URL are not encoded twice.
      encoded += c;
    }
  }
  return encoded;
}

std::optional<std::wstring> BuildBrowserCommandLine(DWORD family, const std::wstring& command, const std::wstring& url,
                                                    const std::wstring& profile) {
  std::wstring argument = EncodeUrlForCommandLine(url);
  if (argument.empty()) return std::nullopt;
  // The profile is placed between double quotes below: a quote inside would end the argument
  // early, and a trailing backslash would escape the closing quote.
  if (profile.find(L'"') != std::wstring::npos || (!profile.empty() && profile.back() == L'\\')) return std::nullopt;
  if (family == k_family_legacy_edge) argument = L"microsoft-edge:" + argument;
  // The profile edits look at the registered command only, never at the URL: the place of "%1" is followed
  // through them and the URL put there last.
  std::wstring line = command;
  std::size_t url_at = line.find(L"%1");
  if (!profile.empty() && family == k_family_chrome) {
    // The option goes before the first switch. With the command "c.exe" --x %1 (its quotes
    // included) and profile P1, the switch is at 8 and %1 at 12; the 26 inserted characters move
    // %1 to 38.
    const std::size_t dashes = line.find(L"--");
    if (dashes != std::wstring::npos) {
      const std::wstring option = L" --profile-directory=\"" + profile + L"\" ";
      line.insert(dashes, option);
      if (url_at != std::wstring::npos && url_at >= dashes) url_at += option.size();
    }
  } else if (!profile.empty() && family == k_family_firefox) {
    // In "f.exe" -osint -url "%1" the switch is at 8 and %1 at 21, so erasing six characters moves
    // %1 to 15. The profile option is appended whether or not the switch was there.
    const std::size_t osint = line.find(L"-osint");
    if (osint != std::wstring::npos) {
      line.erase(osint, 6);
      if (url_at != std::wstring::npos && url_at > osint) url_at -= 6;
    }
    line += L" -P \"" + profile + L"\"";
  }
  // Replaces just the first %1 of the registered command. Using the tracked position keeps a
  // profile that itself contains %1 from being mistaken for the placeholder.
  if (url_at != std::wstring::npos) line.replace(url_at, 2, argument);
  return line;
}

bool LaunchBrowser(DWORD family, const std::string& url, const std::string& profile,
                   const std::vector<std::wstring>& commands) {
  std::wstring wide_url, wide_profile;
  try {
    wide_url = strings::to_wide_utf8(url);
    wide_profile = strings::to_wide_utf8(profile);
  } catch (const std::exception& e) {
    log::Warning(BROWSER_LAUNCH_SITE, "LaunchBrowser: the URL or profile is no UTF-8 text: {}", e.what());
    return false;
  }
  HANDLE token = nullptr;
  if (process_elevated()) {
    // The commands come from keys the user's own programs write: they never run with this process's rights.
    token = session_user_primary_token();
    if (!token) return false;
  }
  bool started = false;
  for (const std::wstring& command : commands) {
    const std::optional<std::wstring> line = BuildBrowserCommandLine(family, command, wide_url, wide_profile);
    if (!line) {
      log::Warning(BROWSER_LAUNCH_SITE, "LaunchBrowser: refused the URL or the profile");
      // Refusal depends on the URL and profile alone, so the remaining commands would be refused
      // too.
      break;
    }
    if (start(token, *line)) {
      started = true;
      break;
    }
  }
  if (token) CloseHandle(token);
  return started;
}

}  // namespace plx::ui::browser
