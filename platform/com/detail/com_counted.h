// The reference count and interface answer that the machine's COM objects share: an object derives from
// counted<Interface>, starts with one reference, deletes itself at the last Release and answers
// QueryInterface for the interfaces it names with itself as Interface; copy_text answers a BSTR out-parameter.
//
// Thread safety: the count is atomic; the rest is the object's own.
#pragma once

#include <atomic>
#include <initializer_list>
#include <string>

#include "platform/com/com_objects.h"

namespace plx::platform::detail {

template <class Interface>
class counted : public Interface {
 public:
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~counted() = default;
  HRESULT answer(const IID& iid, void** object, std::initializer_list<const IID*> offered) {
    if (!object) return E_POINTER;
    *object = nullptr;
    for (const IID* one : offered) {
      if (iid == *one) {
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
      }
    }
    return E_NOINTERFACE;
  }

 private:
  std::atomic<ULONG> references_{1};
};

// A BSTR copy of the text in `out`: E_POINTER without an out-parameter, E_OUTOFMEMORY when it cannot be made.
inline HRESULT copy_text(const std::wstring& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocString(text.c_str());
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace plx::platform::detail
