// Message maps: each class that declares one (DECLARE_MESSAGE_MAP) has a table of the messages it handles,
// chained to its base class's table; a message goes to the first entry that takes it, searched from the most
// derived class's table to the base's. An entry that takes a message consumes it: the base's entry for the
// same message runs only when the derived handler calls the base's member itself, and the default procedure
// only when a handler calls Default().
//
// Entries (between BEGIN_MESSAGE_MAP(class, base) and END_MESSAGE_MAP()): ON_MESSAGE(message, &Class::Fn)
// with LRESULT Fn(WPARAM, LPARAM); ON_COMMAND(id, &Class::Fn) with void Fn(), for WM_COMMAND of that id with
// notification 0; ON_WM_CREATE (int OnCreate(LPCREATESTRUCTW)), ON_WM_DESTROY (void OnDestroy()),
// ON_WM_NCDESTROY (void OnNcDestroy()), ON_WM_TIMER (void OnTimer(UINT_PTR)) and ON_WM_NCHITTEST
// (LRESULT OnNcHitTest(CPoint), screen coordinates).
//
// Thread safety: the tables are constant; handlers run on the window's thread.
#pragma once

#include "platform/base/types.h"
#include "platform/mfc/runtime_classes.h"
#include "platform/windows.h"

class CCmdTarget;

struct CPoint : POINT {
  CPoint() : POINT{0, 0} {}
  CPoint(int x_, int y_) : POINT{x_, y_} {}
};

// A handler's call: the target (of the class whose table holds the entry) and the message's parameters.
using AFX_PMSG = LRESULT (*)(CCmdTarget* target, WPARAM wparam, LPARAM lparam);

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;  // WM_COMMAND: the notification code
  UINT nID;    // WM_COMMAND: the first and last control ids
  UINT nLastID;
  AFX_PMSG pfn;  // null ends the table
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// The base of every object that takes messages.
class CCmdTarget : public CObject {
 public:
  DECLARE_DYNAMIC(CCmdTarget)
  // The first entry for `message` in this object's tables, most derived first; null when none takes it.
  const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, WPARAM wparam) const;

 protected:
  CCmdTarget() = default;
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

#define DECLARE_MESSAGE_MAP()                     \
 protected:                                       \
  static const AFX_MSGMAP* GetThisMessageMap();   \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                               \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }         \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                          \
    using ThisClass = theClass;                                                              \
    using TheBaseClass = baseClass;                                                          \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                     \
  {0, 0, 0, 0, nullptr}                                                                       \
  }                                                                                           \
  ;                                                                                           \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                         \
  }

#define ON_MESSAGE(message, memberFxn)                                      \
  {message, 0, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {     \
     return (static_cast<ThisClass*>(t)->*(memberFxn))(w, l);               \
   }},

#define ON_COMMAND(id, memberFxn)                                                 \
  {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id),                   \
   [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT {                                 \
     (static_cast<ThisClass*>(t)->*(memberFxn))();                                \
     return 0;                                                                    \
   }},

#define ON_WM_CREATE()                                                                         \
  {WM_CREATE, 0, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM l) -> LRESULT {                        \
     return static_cast<ThisClass*>(t)->OnCreate(reinterpret_cast<LPCREATESTRUCTW>(l));        \
   }},

#define ON_WM_DESTROY()                                               \
  {WM_DESTROY, 0, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { \
     static_cast<ThisClass*>(t)->OnDestroy();                          \
     return 0;                                                         \
   }},

#define ON_WM_NCDESTROY()                                                 \
  {WM_NCDESTROY, 0, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { \
     static_cast<ThisClass*>(t)->OnNcDestroy();                          \
     return 0;                                                           \
   }},

#define ON_WM_TIMER()                                                  \
  {WM_TIMER, 0, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM) -> LRESULT { \
     static_cast<ThisClass*>(t)->OnTimer(static_cast<UINT_PTR>(w));    \
     return 0;                                                         \
   }},

#define ON_WM_NCHITTEST()                                                                     \
  {WM_NCHITTEST, 0, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM l) -> LRESULT {                    \
     return static_cast<ThisClass*>(t)->OnNcHitTest(CPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l))); \
   }},

#define ON_WM_SIZE()                                                                                  \
  {WM_SIZE, 0, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {                               \
     static_cast<ThisClass*>(t)->OnSize(static_cast<UINT>(w), LOWORD(l), HIWORD(l));                  \
     return 0;                                                                                        \
   }},

#define ON_WM_MOVE()                                                                                  \
  {WM_MOVE, 0, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM l) -> LRESULT {                                 \
     static_cast<ThisClass*>(t)->OnMove(GET_X_LPARAM(l), GET_Y_LPARAM(l));                            \
     return 0;                                                                                        \
   }},

#define ON_WM_GETMINMAXINFO()                                                                         \
  {WM_GETMINMAXINFO, 0, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM l) -> LRESULT {                        \
     static_cast<ThisClass*>(t)->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(l));                   \
     return 0;                                                                                        \
   }},

// The repeat count is the low word of lParam, the flags its high word.
#define ON_WM_KEYDOWN()                                                                               \
  {WM_KEYDOWN, 0, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {                            \
     static_cast<ThisClass*>(t)->OnKeyDown(static_cast<UINT>(w), LOWORD(l), HIWORD(l));               \
     return 0;                                                                                        \
   }},
