// The class table: per-instance registration, case-insensitive names, stored fields and errors.
#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/gui/window_classes.h"
#include "tests/support/machine_fixture.h"

namespace {

using window_class_test = plx::testing::machine_test;

// Gives a class a procedure that is not null, so that a lookup can tell it from a namesake
// registered without one.
LRESULT CALLBACK never_called(HWND, UINT, WPARAM, LPARAM) { return 0; }

// Fills in just the size, name and owner; the procedure stays null unless the test sets it. A null
// instance stands for the main program.
WNDCLASSEXW make_class(LPCWSTR name, HINSTANCE instance = nullptr) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpszClassName = name;
  wc.hInstance = instance;
  return wc;
}

// An owner distinct from the main program. The value serves as a key for the class table; the
// tests load no module there and never read through it.
HINSTANCE other_module() { return reinterpret_cast<HINSTANCE>(0x7FF600000000); }

TEST_F(window_class_test, StoredFieldsComeBackWithTheCallersName) {
  // The window-procedure field carries any pointer value: it is published, never called.
  static int published = 0;
  WNDCLASSEXW wc = make_class(L"Dorad.Publisher.Ωmega");
  wc.style = 0x20;
  wc.lpfnWndProc = reinterpret_cast<WNDPROC>(&published);
  // The two sizes differ and are not zero, so a swapped or dropped field would show in the
  // comparison below.
  wc.cbClsExtra = 16;
  wc.cbWndExtra = 8;
  wchar_t menu[] = L"MainMenu";
  wc.lpszMenuName = menu;
  const ATOM atom = RegisterClassExW(&wc);
  ASSERT_NE(atom, 0);
  menu[0] = L'X';  // the table keeps its own copy of the menu name

  // Differs from the registered name in case, including the Greek letter, so folding ASCII letters
  // alone would not find the class.
  const wchar_t query[] = L"DORAD.PUBLISHER.ωMEGA";
  WNDCLASSEXW out{};
  out.cbSize = sizeof(out);
  EXPECT_EQ(GetClassInfoExW(nullptr, query, &out), atom);
  EXPECT_EQ(reinterpret_cast<void*>(out.lpfnWndProc), &published);
  EXPECT_EQ(out.style, 0x20u);
  EXPECT_EQ(out.cbClsExtra, 16);
  EXPECT_EQ(out.cbWndExtra, 8);
  // The class was registered with a null instance, yet the main module's handle comes back: the
  // owner is resolved, not echoed.
  EXPECT_EQ(out.hInstance, GetModuleHandleW(nullptr));
  // Compares pointers, not text: the name returned is the very string the caller asked with, not
  // the registered spelling. The menu name below is compared as text, since the table holds its
  // own copy.
  EXPECT_EQ(out.lpszClassName, query);
  EXPECT_STREQ(out.lpszMenuName, L"MainMenu");
  // The main program's instance and NULL name the same owner.
  EXPECT_EQ(GetClassInfoExW(GetModuleHandleW(nullptr), L"dorad.publisher.ΩMEGA", &out), atom);
  // The atom names the class as well.
  EXPECT_EQ(GetClassInfoExW(nullptr, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom)), &out), atom);
  EXPECT_TRUE(UnregisterClassW(L"dorad.PUBLISHER.Ωmega", nullptr));
}

TEST_F(window_class_test, ClassesBelongToTheirInstance) {
  WNDCLASSEXW main_class = make_class(L"Shared");
  main_class.lpfnWndProc = never_called;
  const ATOM atom = RegisterClassExW(&main_class);
  ASSERT_NE(atom, 0);
  SetLastError(0);
  EXPECT_EQ(RegisterClassExW(&main_class), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  // Names the owner by its handle where the first registration passed null, and changes the case;
  // neither makes it a different class.
  WNDCLASSEXW upper = make_class(L"SHARED", GetModuleHandleW(nullptr));
  EXPECT_EQ(RegisterClassExW(&upper), 0) << "same name, same owner";
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  WNDCLASSEXW module_class = make_class(L"shared", other_module());
  EXPECT_EQ(RegisterClassExW(&module_class), atom) << "one atom per name";
  WNDCLASSEXW out{};
  ASSERT_TRUE(GetClassInfoExW(other_module(), L"Shared", &out));
  // The main program's "Shared" has never_called as its procedure, so null proves that the lookup
  // found the module's entry.
  EXPECT_EQ(out.lpfnWndProc, nullptr);
  EXPECT_EQ(out.hInstance, other_module());

  // Removes the main program's entry alone. The lookups that follow check both sides: null no
  // longer finds the name, while the other owner still does.
  EXPECT_TRUE(UnregisterClassW(L"Shared", nullptr));
  SetLastError(0);
  EXPECT_FALSE(GetClassInfoExW(nullptr, L"Shared", &out));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
  EXPECT_TRUE(GetClassInfoExW(other_module(), L"Shared", &out)) << "the module's class is untouched";
  SetLastError(0);
  EXPECT_FALSE(UnregisterClassW(L"Shared", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
  EXPECT_TRUE(UnregisterClassW(L"Shared", other_module()));
  // Registering again after unregistering works.
  EXPECT_NE(RegisterClassExW(&main_class), 0);
  // Leaves the name free again, as the class table belongs to the process and would carry the
  // entry into later tests.
  EXPECT_TRUE(UnregisterClassW(L"Shared", nullptr));
}

TEST_F(window_class_test, MalformedRegistrationsAreRefused) {
  struct bad_case {
    UINT size;
    LPCWSTR name;
    const char* what;
  };
  // The size must match exactly: 4 bytes too few, zero and 8 too many all fail. The first three
  // rows have a usable name and the last two a correct size, so each has a single reason to be
  // refused.
  for (const bad_case c : {bad_case{sizeof(WNDCLASSEXW) - 4, L"Small", "short cbSize"},
                           {0, L"Zero", "cbSize 0"},
                           {sizeof(WNDCLASSEXW) + 8, L"Large", "long cbSize"},
                           {sizeof(WNDCLASSEXW), nullptr, "no name"},
                           {sizeof(WNDCLASSEXW), L"", "empty name"}}) {
    SCOPED_TRACE(c.what);
    WNDCLASSEXW wc = make_class(c.name);
    wc.cbSize = c.size;
    // Cleared before each call, so an error left by the previous row cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  SetLastError(0);
  EXPECT_EQ(RegisterClassExW(nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  WNDCLASSEXW out{};
  // A refused registration must leave nothing behind: "Small" from the first row is not in the
  // table.
  EXPECT_FALSE(GetClassInfoExW(nullptr, L"Small", &out));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

}  // namespace
