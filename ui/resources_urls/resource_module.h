// The process-wide holders of loaded resource modules, searched by ResLoader for "res:" URLs: the extra
// module (searched first; nothing of this system loads it), the dollar module (for "res:$" URLs) and the base
// module (searched last; an empty one means the program's own file). LoadResourceModule fills a holder from
// a file.
//
// Thread safety: the holders are written only at application start and end, on the GUI thread, while no
// lookup runs; lookups read them without taking the holder's critical section.
#pragma once

#include <string>

#include "platform/modules/modules.h"
#include "platform/objects/critical_sections.h"

class ResourceModule {
 public:
  ResourceModule();
  // Deletes the critical section and frees a module still held.
  ~ResourceModule();
  ResourceModule(const ResourceModule&) = delete;
  ResourceModule& operator=(const ResourceModule&) = delete;

  HMODULE Get() const { return module_; }
  // Stores `module` and frees the one held before.
  void Reset(HMODULE module = nullptr);
  CRITICAL_SECTION& Lock() { return lock_; }

 private:
  HMODULE module_ = nullptr;
  CRITICAL_SECTION lock_;
};

// The three holders, freed at process exit.
ResourceModule& ExtraResourceModule();
ResourceModule& DollarResourceModule();
ResourceModule& BaseResourceModule();

// Loads `file_name` into `holder`: a name with ":" or "\\" is used as it stands, any other is taken from the
// folder of the module that holds this code. 0 on success (a module held before is freed), else the Windows
// error, logged as a warning; the holder then keeps its module.
DWORD LoadResourceModule(ResourceModule& holder, const std::wstring& file_name);
