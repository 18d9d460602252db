// Test reading of the machine's WMI objects: the text values of one property of every object an
// enumeration gives, releasing the enumerator.
//
// Threading: the calling thread, which has initialised COM.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/security_center.h"

namespace plx::testing {

inline std::vector<std::wstring> take_wmi_texts(IEnumWbemClassObject* found, const wchar_t* property) {
  std::vector<std::wstring> texts;
  IWbemClassObject* object = nullptr;
  ULONG returned = 0;
  while (found->Next(0, 1, &object, &returned) == WBEM_S_NO_ERROR) {
    VARIANT value;
    EXPECT_EQ(object->Get(property, 0, &value, nullptr, nullptr), S_OK) << property;
    if (value.vt == VT_BSTR) texts.push_back(value.bstrVal);
    VariantClear(&value);
    object->Release();
  }
  found->Release();
  return texts;
}

}  // namespace plx::testing
