// The mirror list of "smbupd.def" (see mirrors.h).
#include "net/download/servers/mirrors.h"

#include "base/ini/ini_file.h"
#include "base/log/front_end.h"
#include "platform/base/wide.h"

namespace plx::downloader {

// Loads the lists through Servers::Load with the signature check forced off, then parses the same
// file again for the mirror flags, since the base hands back no parsed file. The base calls the
// virtual Clear once its read succeeds, which resets the flags as well.
bool Mirrors::Load(const std::wstring& path, bool, std::int32_t productType, const std::wstring* unused) {
  if (!Servers::Load(path, false, productType, unused)) return false;
  ini::ini_file file;
  if (!file.load(path)) {
    log::Error(log::LogSite("servers", "0E899530", __LINE__),
               "Load: file '{}' cannot be loaded. It does not have INI format.", platform::to_utf8(path));
    return false;
  }
  const ini::ini_section& mirror = file.find_section(L"mirror");
  enabled = mirror.get_int(L"enable", 0) != 0;
  // An absent key reads as 1, so fallback stays allowed unless the file says 0.
  noFallback = mirror.get_int(L"allow_fallback", 1) == 0;
  log::Info(log::LogSite("servers", "0E899530", __LINE__), "Mirror specific definition(s) were loaded");
  return true;
}

void Mirrors::Clear() {
  Servers::Clear();
  enabled = false;
  noFallback = false;
}

}  // namespace plx::downloader
