// A lookup of one "res:" URL among the resource modules: the URL names an "IDR_HTM_" resource whose type
// follows the engine's load-data kind; pages and style sheets come mirrored (left and right swapped in the
// box properties) while the UI language is written right to left. The bytes stay valid while the module
// stays loaded, a mirrored copy while the loader lives: hand them on before it goes.
//
// Thread safety: one loader per lookup on the GUI thread; it reads the process-wide holders and UiLanguageId.
#pragma once

#include <string>

#include "platform/modules/modules.h"
#include "platform/modules/resources.h"

// The engine's load-data kinds that name a resource type.
enum ResKind : unsigned { kResPage = 0, kResImage = 1, kResStyle = 2, kResCursor = 3 };

class ResLoader {
 public:
  // Looks `url` up at once; a null or non-"res:" url, or a kind without a type, leaves the loader empty.
  ResLoader(const wchar_t* url, unsigned kind);
  virtual ~ResLoader() = default;
  ResLoader(const ResLoader&) = delete;
  ResLoader& operator=(const ResLoader&) = delete;

  // Finds `name` of `type` in `module` and keeps its bytes; with `mirror` set and a right-to-left UI language,
  // also builds the mirrored copy. True when the resource was found and loaded.
  virtual bool LoadFromModule(HMODULE module, const wchar_t* name, const wchar_t* type, bool mirror);
  // The module search (extra, own extra, dollar when `dollar` is set, base), stopping at the first hit.
  virtual bool LoadFromModules(bool dollar, const wchar_t* name, const wchar_t* type, bool mirror);

  // Whether the lookup found bytes.
  bool Succeeded() const;
  // The bytes to use: the mirrored copy when there is one, else the resource's own.
  const BYTE* Bytes() const;
  DWORD Size() const;

  const std::wstring& Url() const { return url_; }
  // "IDR_HTM_" and the URL's path with separators, dots and dashes as "_", upper case; empty when the URL
  // was not looked up.
  const std::wstring& ResourceName() const { return name_; }
  bool Dollar() const { return dollar_; }

 protected:
  const BYTE* data_ = nullptr;
  std::string mirrored_;
  HGLOBAL resource_ = nullptr;
  HRSRC info_ = nullptr;
  DWORD size_ = 0;
  std::wstring url_;
  // A module searched after the extra resource module; nothing sets it (a hook for derived loaders).
  HMODULE extra_module_ = nullptr;

 private:
  std::wstring name_;
  bool dollar_ = false;
};

// Whether `language` is written right to left (Arabic, Hebrew, Urdu, Persian).
bool IsRightToLeftLanguage(unsigned language);
