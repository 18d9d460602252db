// Runtime classes of the application framework: every framework object derives from CObject, whose
// CRuntimeClass names its class, its base and, for a dynamically creatable class, the function that makes one
// (storage allocated and zero-filled, then constructed). Classes declared with DECLARE_DYNAMIC or
// DECLARE_DYNCREATE and defined with IMPLEMENT_DYNAMIC or IMPLEMENT_DYNCREATE join the module's list of
// classes when the module's statics are made, so that CRuntimeClass::FromName finds a class by its name
// without its header (the name is the class's C++ name as written in the macro, compared exactly).
//
// Each module that links the framework has its own list, as it has its own module state (module_states.h).
//
// Thread safety: the list is filled while statics are made and may be searched from any thread; an object
// made by CreateObject belongs to its caller.
#pragma once

#include <cstring>
#include <new>

#include "platform/base/types.h"

class CObject;

struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;
  CObject* (*m_pfnCreateObject)();  // null: not dynamically creatable
  CRuntimeClass* m_pBaseClass;
  CRuntimeClass* m_pNextClass;  // the module's list of classes

  // A new object of this class; null (ERROR_NOT_SUPPORTED) when the class is not dynamically creatable.
  CObject* CreateObject() const;
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
  // The module's class of that name; null when none is known.
  static CRuntimeClass* FromName(LPCSTR class_name);
  static CRuntimeClass* FromName(LPCWSTR class_name);
};

// Adds a class to the module's list (the macros' static registrar).
struct AFX_CLASSINIT {
  explicit AFX_CLASSINIT(CRuntimeClass* new_class);
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* a_class) const;

  static CRuntimeClass classCObject;

 protected:
  CObject() = default;

 private:
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
};

namespace plx::mfc::detail {

// Storage of sizeof(T) zero-filled, then T constructed in it; deleted as any T is (plain operator delete).
template <typename T>
CObject* create_zero_filled() {
  void* storage = ::operator new(sizeof(T));
  std::memset(storage, 0, sizeof(T));
  try {
    return new (storage) T;
  } catch (...) {
    ::operator delete(storage);
    throw;
  }
}

}  // namespace plx::mfc::detail

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                 \
 public:                                            \
  static CRuntimeClass class##class_name;           \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define PLX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, create)                                       \
  CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), 0xFFFF,   \
                                                 create, RUNTIME_CLASS(base_class_name), nullptr};            \
  static const AFX_CLASSINIT _init_##class_name(&class_name::class##class_name);                             \
  CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  PLX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                             \
  CObject* class_name::CreateObject() { return ::plx::mfc::detail::create_zero_filled<class_name>(); } \
  PLX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, class_name::CreateObject)
