// Runtime classes: dynamic creation zero-fills the storage before the constructor runs, lookup by name finds
// only what the module registered, and the class tree answers IsKindOf; module states switch under the guard.
#include <gtest/gtest.h>

#include "platform/mfc/afxwin.h"

// Reads a field its constructor never sets: zero only when the storage was zero-filled (the sanitizer's
// allocator fills fresh heap storage with a non-zero pattern).
class CZeroProbe : public CObject {
  DECLARE_DYNCREATE(CZeroProbe)

 public:
  CZeroProbe() {
    const volatile unsigned* raw = untouched_;
    seen_ = raw[0] | raw[1] | raw[2] | raw[3];
  }
  unsigned seen() const { return seen_; }

 private:
  unsigned untouched_[4];  // NOLINT: deliberately left to the allocation
  unsigned seen_;
};
IMPLEMENT_DYNCREATE(CZeroProbe, CObject)

class CPlainWindow : public CWnd {
  DECLARE_DYNAMIC(CPlainWindow)
};
IMPLEMENT_DYNAMIC(CPlainWindow, CWnd)

namespace {

TEST(runtime_classes_test, DynamicCreationZeroFillsTheStorageBeforeTheConstructorRuns) {
  for (int i = 0; i < 8; ++i) {  // fresh and recycled storage alike
    CObject* made = RUNTIME_CLASS(CZeroProbe)->CreateObject();
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsKindOf(RUNTIME_CLASS(CZeroProbe)));
    EXPECT_EQ(static_cast<CZeroProbe*>(made)->seen(), 0u);
    delete made;
  }
}

TEST(runtime_classes_test, ClassesAreFoundByTheirExactNameAndKnowTheirBases) {
  struct row {
    const char* name;
    CRuntimeClass* expected;
  };
  const row rows[] = {
      {"CZeroProbe", RUNTIME_CLASS(CZeroProbe)}, {"CPlainWindow", RUNTIME_CLASS(CPlainWindow)},
      {"CWinApp", RUNTIME_CLASS(CWinApp)},       {"CDialog", RUNTIME_CLASS(CDialog)},
      {"czeroprobe", nullptr},                   {"CZeroProbe ", nullptr},
      {"", nullptr},                             {"CNoSuchClass", nullptr},
  };
  for (const row& r : rows) {
    EXPECT_EQ(CRuntimeClass::FromName(r.name), r.expected) << r.name;
  }
  EXPECT_EQ(CRuntimeClass::FromName(L"CZeroProbe"), RUNTIME_CLASS(CZeroProbe));
  EXPECT_EQ(CRuntimeClass::FromName(L"CZero\u00e9Probe"), nullptr);
  EXPECT_EQ(CRuntimeClass::FromName(static_cast<LPCSTR>(nullptr)), nullptr);

  EXPECT_TRUE(RUNTIME_CLASS(CPlainWindow)->IsDerivedFrom(RUNTIME_CLASS(CCmdTarget)));
  EXPECT_TRUE(RUNTIME_CLASS(CWinApp)->IsDerivedFrom(RUNTIME_CLASS(CWinThread)));
  EXPECT_FALSE(RUNTIME_CLASS(CWinThread)->IsDerivedFrom(RUNTIME_CLASS(CWinApp)));
  EXPECT_FALSE(RUNTIME_CLASS(CDialog)->IsDerivedFrom(RUNTIME_CLASS(CWinThread)));

  // Only a class declared creatable can be made.
  SetLastError(0);
  EXPECT_EQ(RUNTIME_CLASS(CPlainWindow)->CreateObject(), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST(runtime_classes_test, TheGuardMakesAnotherModuleStateCurrentForItsScope) {
  AFX_MODULE_STATE* own = AfxGetStaticModuleState();
  ASSERT_EQ(AfxGetModuleState(), own);
  const HINSTANCE saved_instance = own->m_hCurrentInstanceHandle;
  const HINSTANCE saved_resource = own->m_hCurrentResourceHandle;
  const auto instance = reinterpret_cast<HINSTANCE>(0x10000);
  const auto resources = reinterpret_cast<HINSTANCE>(0x20000);

  ASSERT_TRUE(AfxWinInit(instance, nullptr, const_cast<LPWSTR>(L"setup.exe /x"), SW_SHOWNORMAL));
  EXPECT_EQ(AfxGetInstanceHandle(), instance);
  EXPECT_EQ(AfxGetResourceHandle(), instance) << "the instance is the first resource handle";
  AfxSetResourceHandle(resources);
  EXPECT_EQ(AfxGetResourceHandle(), resources);
  EXPECT_EQ(AfxGetInstanceHandle(), instance);

  AFX_MODULE_STATE other;
  other.m_hCurrentInstanceHandle = reinterpret_cast<HINSTANCE>(0x30000);
  {
    AFX_MANAGE_STATE(&other);
    EXPECT_EQ(AfxGetModuleState(), &other);
    EXPECT_EQ(AfxGetInstanceHandle(), other.m_hCurrentInstanceHandle);
    EXPECT_EQ(AfxGetResourceHandle(), nullptr);
    EXPECT_EQ(AfxGetApp(), nullptr);
    {
      AFX_MANAGE_STATE(own);
      EXPECT_EQ(AfxGetResourceHandle(), resources);
    }
    EXPECT_EQ(AfxGetModuleState(), &other) << "guards nest";
    AfxSetResourceHandle(resources);
  }
  EXPECT_EQ(AfxGetModuleState(), own);
  EXPECT_EQ(other.m_hCurrentResourceHandle, resources) << "the guarded state was the one changed";
  own->m_hCurrentInstanceHandle = saved_instance;
  own->m_hCurrentResourceHandle = saved_resource;
}

}  // namespace
