// Test peer: the commit of the crash sweep, with the boot-time revert enabled, on a machine the test prepared
// (crash_sweep_test.cpp): C:\Product holds the old files a.dll, ro.txt (read-only), drv.sys and gone.txt and
// the empty folder empty; C:\Staging holds the replacements a.dll, ro.txt and drv.sys, and added.txt.
//   commit_peer all        a.dll Automatic, ro.txt Autodetect, drv.sys Immediately, added.txt Automatic,
//                          gone.txt and empty deleted (Autodetect, Automatic)
//   commit_peer scheduled  the same without the Immediately entry (drv.sys Automatic)
//   commit_peer mixed      a.dll Immediately, the others Automatic or Autodetect
//   commit_peer next       the next run's commit: C:\Staging\next.txt to C:\Product\next.txt, Automatic
// Exits with 0 after the commit, 1 when it failed.
#include <string>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "script/transaction/file_transaction.h"

using namespace plx::repository;

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const std::wstring mode = argv[1];
  const ExtractType sys = mode == L"all" ? Immediately : Automatic;
  const ExtractType dll = mode == L"mixed" ? Immediately : Automatic;
  const int level = plx::log::level::info;
  try {
    FileTransaction transaction;
    transaction.EnableBootTimeRevert();
    if (mode == L"next") {
      transaction.AddFile(L"C:\\Staging\\next.txt", L"C:\\Product\\next.txt", Automatic, level, true);
      transaction.Commit();
      return 0;
    }
    transaction.AddFile(L"C:\\Staging\\a.dll", L"C:\\Product\\a.dll", dll, level, true);
    transaction.AddFile(L"C:\\Staging\\ro.txt", L"C:\\Product\\ro.txt", Autodetect, level, true);
    transaction.AddFile(L"C:\\Staging\\drv.sys", L"C:\\Product\\drv.sys", sys, level, true);
    transaction.AddFile(L"C:\\Staging\\added.txt", L"C:\\Product\\added.txt", Automatic, level, true);
    transaction.AddFile(L"C:\\Product\\gone.txt", L"", Autodetect, level, true);
    transaction.AddFile(L"C:\\Product\\empty", L"", Automatic, level, true);
    transaction.Commit();
  } catch (const plx::exceptions::detail::base&) {
    return 1;
  }
  return 0;
}
