// The local mirror list "smbupd.def": the format of "servers.def", read without a signature check, and its
// section "mirror" with the two flags the package engine reads when it decides between mirrors and servers.
//
// Threading: as Servers.
#pragma once

#include "net/download/servers/servers.h"

namespace plx::downloader {

class Mirrors : public Servers {
 public:
  // Servers::Load without the signature check, then the flags of section "mirror".
  bool Load(const std::wstring& path, bool checkSignature, std::int32_t productType,
            const std::wstring* unused) override;
  void Clear() override;

  bool enabled = false;     // "enable" non-zero
  bool noFallback = false;  // "allow_fallback" 0
};

}  // namespace plx::downloader
