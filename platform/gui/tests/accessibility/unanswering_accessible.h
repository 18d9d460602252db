// A base for the tests' own accessible objects: every IAccessible call answers E_NOTIMPL, so that a test
// object defines only the reference counting and interface answer it is about.
//
// Thread safety: as the deriving object's.
#pragma once

#include "platform/gui/accessibility/oleacc.h"

namespace plx::testing {

class unanswering_accessible : public IAccessible {
 public:
  HRESULT get_accParent(IDispatch**) override { return E_NOTIMPL; }
  HRESULT get_accChildCount(LONG*) override { return E_NOTIMPL; }
  HRESULT get_accChild(VARIANT, IDispatch**) override { return E_NOTIMPL; }
  HRESULT get_accName(VARIANT, BSTR*) override { return E_NOTIMPL; }
  HRESULT get_accValue(VARIANT, BSTR*) override { return E_NOTIMPL; }
  HRESULT get_accDescription(VARIANT, BSTR*) override { return E_NOTIMPL; }
  HRESULT get_accRole(VARIANT, VARIANT*) override { return E_NOTIMPL; }
  HRESULT get_accState(VARIANT, VARIANT*) override { return E_NOTIMPL; }
  HRESULT get_accHelp(VARIANT, BSTR*) override { return E_NOTIMPL; }
  HRESULT get_accHelpTopic(BSTR*, VARIANT, LONG*) override { return E_NOTIMPL; }
  HRESULT get_accKeyboardShortcut(VARIANT, BSTR*) override { return E_NOTIMPL; }
  HRESULT get_accFocus(VARIANT*) override { return E_NOTIMPL; }
  HRESULT get_accSelection(VARIANT*) override { return E_NOTIMPL; }
  HRESULT get_accDefaultAction(VARIANT, BSTR*) override { return E_NOTIMPL; }
  HRESULT accSelect(LONG, VARIANT) override { return E_NOTIMPL; }
  HRESULT accLocation(LONG*, LONG*, LONG*, LONG*, VARIANT) override { return E_NOTIMPL; }
  HRESULT accNavigate(LONG, VARIANT, VARIANT*) override { return E_NOTIMPL; }
  HRESULT accHitTest(LONG, LONG, VARIANT*) override { return E_NOTIMPL; }
  HRESULT accDoDefaultAction(VARIANT) override { return E_NOTIMPL; }
  HRESULT put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 protected:
  ~unanswering_accessible() = default;
};

}  // namespace plx::testing
