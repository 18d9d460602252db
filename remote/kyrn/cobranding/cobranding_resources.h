// The partner's co-branding resources of the GUI: the package the current policy names ([Cobrand] url, a 7z
// archive on an https server) is downloaded into the product branding folder's "cobranding" folder and
// unpacked there; its "ui.7z" replaces the "cobranding" folder of the GUI resources, and "resources.ini"
// there says [Definitions] cobranding=1. A policy that names none removes both again. The product instance
// runs this at the end of each apply and refresh.
//
// Threading: the caller's thread, under the registry's recursive mutex (the product instance holds it).
#pragma once

#include <memory>
#include <string>

#include "base/ini/ini_file.h"
#include "remote/kyrn/registry/object_base.h"

namespace plx::kyrn {

class ICobrandingResources {
 public:
  virtual ~ICobrandingResources() = default;
  // Errors of the framework's error family are logged and end the update.
  virtual void UpdateCobrandingGuiResources() = 0;
};

class CobrandingResources final : public ObjectBase<ICobrandingResources> {
 public:
  explicit CobrandingResources(IObjectInstances& instances) : ObjectBase(instances, "kyrn_pi", "5E81C2B2") {}
  void UpdateCobrandingGuiResources() override;

 private:
  // Whether the policy names a package; when it does, the package is fetched and unpacked.
  bool HandlePolicy(const std::shared_ptr<ini::ini_file>& policy);
  void DownloadCobranding(const std::wstring& url);
  void SetCobrandingResources();
  void ClearCobrandingResources();
};

}  // namespace plx::kyrn
