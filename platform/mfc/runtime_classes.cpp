// The module's list of runtime classes and the queries over it.
#include "platform/mfc/runtime_classes.h"

#include <cstring>
#include <mutex>
#include <string>

#include "platform/base/errors.h"

namespace {

struct class_list {
  std::mutex lock;
  CRuntimeClass* first = nullptr;
};

// Made on first use: classes register while statics are made, in any order of translation units. An object
// of the module, not of the heap: a module that links this library is unloaded with it, and nothing outlives it.
class_list& classes() {
  static class_list list;
  return list;
}

}  // namespace

CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr,
                                       nullptr};
static const AFX_CLASSINIT _init_CObject(&CObject::classCObject);

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* new_class) {
  class_list& list = classes();
  std::lock_guard<std::mutex> guard(list.lock);
  new_class->m_pNextClass = list.first;
  list.first = new_class;
}

CObject* CRuntimeClass::CreateObject() const {
  if (!m_pfnCreateObject) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return m_pfnCreateObject();
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
    if (c == base) return TRUE;
  }
  return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR class_name) {
  if (!class_name) return nullptr;
  class_list& list = classes();
  std::lock_guard<std::mutex> guard(list.lock);
  for (CRuntimeClass* c = list.first; c; c = c->m_pNextClass) {
    if (std::strcmp(c->m_lpszClassName, class_name) == 0) return c;
  }
  return nullptr;
}

CRuntimeClass* CRuntimeClass::FromName(LPCWSTR class_name) {
  if (!class_name) return nullptr;
  // Class names are C++ identifiers: a name with anything outside ASCII names no class.
  std::string narrow;
  for (const wchar_t* p = class_name; *p; ++p) {
    if (*p <= 0 || *p > 0x7F) return nullptr;
    narrow.push_back(static_cast<char>(*p));
  }
  return FromName(narrow.c_str());
}

CRuntimeClass* CObject::GetRuntimeClass() const { return &CObject::classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* a_class) const { return GetRuntimeClass()->IsDerivedFrom(a_class); }
