#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/base/errors.h"
#include "platform/memory/memory_regions.h"
#include "platform/modules/modules.h"
#include "platform/modules/tests/modules/installed_module.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::testing::install_file;

constexpr const wchar_t* k_core = L"C:\\Program Files\\Test\\AcsCore.dll";

class Modules : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    install_file(machine(), PLX_TEST_CORE_MODULE, "Program Files\\Test\\AcsCore.dll");
  }
  HMODULE load_core() {
    HMODULE m = LoadLibraryW(k_core);
    EXPECT_NE(m, nullptr) << GetLastError();
    return m;
  }
};

using tagged = int (*)();

// Calls an exported function of the test libraries, which all take nothing and return their tag.
int call(FARPROC p) { return reinterpret_cast<tagged>(reinterpret_cast<void (*)()>(p))(); }

int in_the_test_program() { return 0; }

TEST_F(Modules, VirtualQueryGivesTheModuleOfACodeAddress) {
  HMODULE core = load_core();
  ASSERT_NE(core, nullptr);
  const FARPROC exported = GetProcAddress(core, "AcsInit");
  ASSERT_NE(exported, nullptr);
  MEMORY_BASIC_INFORMATION info{};
  ASSERT_EQ(VirtualQuery(reinterpret_cast<const void*>(exported), &info, sizeof info), sizeof info);
  EXPECT_EQ(info.AllocationBase, core);
  EXPECT_EQ(info.Type, MEM_IMAGE);
  const auto holds = [](const MEMORY_BASIC_INFORMATION& region, const void* address) {
    const auto* base = static_cast<const char*>(region.BaseAddress);
    const auto* at = static_cast<const char*>(address);
    return base <= at && at < base + region.RegionSize;
  };
  EXPECT_TRUE(holds(info, reinterpret_cast<const void*>(exported)));
  ASSERT_EQ(VirtualQuery(reinterpret_cast<const void*>(&in_the_test_program), &info, sizeof info), sizeof info);
  EXPECT_EQ(info.AllocationBase, GetModuleHandleW(nullptr));
  EXPECT_EQ(info.Type, MEM_IMAGE);
  EXPECT_TRUE(holds(info, reinterpret_cast<const void*>(&in_the_test_program)));
  // A heap address answers its private region.
  auto heap = std::make_unique<int>(1);
  ASSERT_EQ(VirtualQuery(heap.get(), &info, sizeof info), sizeof info);
  EXPECT_EQ(info.Type, MEM_PRIVATE);
  EXPECT_LE(static_cast<const void*>(info.AllocationBase), static_cast<const void*>(heap.get()));
  EXPECT_TRUE(FreeLibrary(core));
}

TEST_F(Modules, ExportTableByNameOrdinalAndPlainSymbol) {
  HMODULE core = load_core();
  ASSERT_NE(core, nullptr);
  struct row {
    LPCSTR proc;
    int tag;  // 0: not exported
  };
  const row rows[] = {
      {"_AcsX@16", 16},
      {"AcsInit", 1},
      {MAKEINTRESOURCEA(1), 1},
      {MAKEINTRESOURCEA(7), 7},
      {"plx_plain_export", 42},
      {"acsinit", 0},       // names are case-sensitive
      {"_AcsX", 0},
      {MAKEINTRESOURCEA(2), 0},
      {MAKEINTRESOURCEA(0), 0},
      {"", 0},
      {"strlen", 0},        // defined by a dependency, not by the module
      {"GetLastError", 0},  // likewise (libplx_platform)
  };
  for (const auto& r : rows) {
    std::string label;
    if (IS_INTRESOURCE(r.proc)) {
      label = '#';
      label += std::to_string(reinterpret_cast<ULONG_PTR>(r.proc));
    } else {
      label = r.proc;
    }
    SetLastError(0);
    FARPROC p = GetProcAddress(core, r.proc);
    if (r.tag == 0) {
      EXPECT_EQ(p, nullptr) << label;
      EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND) << label;
    } else {
      ASSERT_NE(p, nullptr) << label;
      EXPECT_EQ(call(p), r.tag) << label;
    }
  }
  EXPECT_TRUE(FreeLibrary(core));
}

TEST_F(Modules, ExportsLeaveWithTheModuleAndReturnOnReload) {
  HMODULE core = load_core();
  ASSERT_NE(GetProcAddress(core, "_AcsX@16"), nullptr);
  ASSERT_TRUE(FreeLibrary(core));
  EXPECT_EQ(GetModuleHandleW(L"AcsCore.dll"), nullptr);
  HMODULE gone = reinterpret_cast<HMODULE>(1);
  EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(core), &gone));
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(core, "_AcsX@16"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_FALSE(FreeLibrary(core));

  HMODULE again = load_core();
  FARPROC p = GetProcAddress(again, "_AcsX@16");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(call(p), 16);
  EXPECT_TRUE(FreeLibrary(again));
}

TEST_F(Modules, GetModuleHandleByName) {
  HMODULE core = load_core();
  ASSERT_NE(core, nullptr);
  for (const wchar_t* name : {L"AcsCore.dll", L"acscore.DLL", L"ACSCORE", L"C:\\program files\\test\\acscore.dll",
                              L"C:/Program Files/Test/AcsCore"}) {
    EXPECT_EQ(GetModuleHandleW(name), core) << name;
  }
  for (const wchar_t* name : {L"AcsCore.exe", L"AcsCor", L"C:\\Other\\AcsCore.dll", L"AcsCore."}) {
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleW(name), nullptr) << name;
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND) << name;
  }
  // Loading again by name finds the loaded module and adds a reference.
  HMODULE by_name = LoadLibraryW(L"acscore");
  EXPECT_EQ(by_name, core);
  EXPECT_TRUE(FreeLibrary(by_name));
  EXPECT_EQ(GetModuleHandleW(L"AcsCore"), core);
  EXPECT_TRUE(FreeLibrary(core));
  EXPECT_EQ(GetModuleHandleW(L"AcsCore"), nullptr);
}

TEST_F(Modules, MainProgramNameComesFromTheImagePath) {
  HMODULE main = GetModuleHandleW(nullptr);
  ASSERT_NE(main, nullptr);
  wchar_t buf[1024];
  ::unsetenv("DORAD_IMAGE_PATH");
  const DWORD n = GetModuleFileNameW(nullptr, buf, 1024);
  ASSERT_GT(n, 2u);
  // The test program lives in the build tree, outside the machine.
  EXPECT_EQ(std::wstring(buf, 2), L"Z:");
  EXPECT_EQ(std::wstring(buf).find(L'/'), std::wstring::npos);
  EXPECT_NE(std::wstring(buf).find(L"platform_module_test"), std::wstring::npos);

  ::setenv("DORAD_IMAGE_PATH", "C:\\Program Files\\Dorad\\Setup.exe", 1);
  EXPECT_EQ(GetModuleFileNameW(main, buf, 1024), 32u);
  EXPECT_STREQ(buf, L"C:\\Program Files\\Dorad\\Setup.exe");
  EXPECT_EQ(GetModuleHandleW(L"setup.EXE"), main);
  ::unsetenv("DORAD_IMAGE_PATH");
}

TEST_F(Modules, GetModuleFileNameTruncates) {
  HMODULE core = load_core();
  const std::wstring full = k_core;
  const DWORD len = static_cast<DWORD>(full.size());
  struct row {
    DWORD size;
    DWORD result;
    std::wstring text;
    DWORD error;  // 0: last error untouched
  };
  const row rows[] = {
      {len + 10, len, full, 0},
      {len + 1, len, full, 0},
      {len, len, full.substr(0, len - 1), ERROR_INSUFFICIENT_BUFFER},
      {5, 5, L"C:\\P", ERROR_INSUFFICIENT_BUFFER},
      {1, 1, L"", ERROR_INSUFFICIENT_BUFFER},
  };
  for (const auto& r : rows) {
    std::wstring buf(r.size + 4, L'#');
    SetLastError(12345);
    EXPECT_EQ(GetModuleFileNameW(core, buf.data(), r.size), r.result) << r.size;
    EXPECT_EQ(std::wstring(buf.c_str()), r.text) << r.size;
    EXPECT_EQ(buf[r.size], L'#') << "wrote past the buffer, size " << r.size;
    EXPECT_EQ(GetLastError(), r.error ? r.error : 12345u) << r.size;
  }
  wchar_t one[1] = {L'#'};
  EXPECT_EQ(GetModuleFileNameW(core, one, 0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(one[0], L'#');
  FreeLibrary(core);
}

TEST_F(Modules, GetModuleFileNameAGivesUtf8AndCutsBetweenCharacters) {
  // A path past 255 characters, with a character of two UTF-8 bytes where a small buffer ends.
  const std::string path = "C:\\Program Files\\" + std::string(300, 'x') + "\\\xC3\xA9t\xC3\xA9.exe";
  ::setenv("DORAD_IMAGE_PATH", path.c_str(), 1);
  std::string buffer(1024, '#');
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), 1024), path.size());
  EXPECT_EQ(std::string(buffer.c_str()), path);
  const std::size_t accent = path.find("\xC3");
  std::string small(accent + 2, '#');
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameA(nullptr, small.data(), static_cast<DWORD>(accent + 2)), accent + 2);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(small.c_str()), path.substr(0, accent));
  ::unsetenv("DORAD_IMAGE_PATH");
}

TEST_F(Modules, GetModuleHandleExReferencesAndAddresses) {
  HMODULE core = load_core();
  FARPROC fn = GetProcAddress(core, "plx_plain_export");
  ASSERT_NE(fn, nullptr);

  HMODULE from_address = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(fn), &from_address));
  EXPECT_EQ(from_address, core);
  // A handle given as the address names its module, as a Windows handle (the image base) lies inside it.
  for (HMODULE module : {core, GetModuleHandleW(nullptr)}) {
    HMODULE from_handle = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(module), &from_handle));
    EXPECT_EQ(from_handle, module);
  }

  // One reference from the name lookup: the library outlives the LoadLibraryW reference.
  HMODULE referenced = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(0, L"AcsCore.dll", &referenced));
  EXPECT_EQ(referenced, core);
  ASSERT_TRUE(FreeLibrary(core));
  EXPECT_EQ(GetModuleHandleW(L"AcsCore.dll"), core);
  ASSERT_TRUE(FreeLibrary(core));
  EXPECT_EQ(GetModuleHandleW(L"AcsCore.dll"), nullptr);
  HMODULE gone = reinterpret_cast<HMODULE>(1);
  EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(core), &gone));
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

  struct row {
    DWORD flags;
    LPCWSTR name;
    bool out;
    DWORD error;
  };
  const row rows[] = {
      {GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, nullptr, true,
       ERROR_INVALID_PARAMETER},
      {0x80, nullptr, true, ERROR_INVALID_PARAMETER},
      {0, nullptr, false, ERROR_INVALID_PARAMETER},
      {0, L"NoSuchModule.dll", true, ERROR_MOD_NOT_FOUND},
      {GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(16), true, ERROR_MOD_NOT_FOUND},
  };
  for (const auto& r : rows) {
    HMODULE out = reinterpret_cast<HMODULE>(1);
    EXPECT_FALSE(GetModuleHandleExW(r.flags, r.name, r.out ? &out : nullptr)) << r.flags;
    EXPECT_EQ(GetLastError(), r.error) << r.flags;
    if (r.out) {
      EXPECT_EQ(out, nullptr) << r.flags;
    }
  }
}

TEST_F(Modules, PinnedModuleStaysLoaded) {
  install_file(machine(), PLX_TEST_PLAIN_MODULE, "Program Files\\Test\\Pinned.dll");
  HMODULE m = LoadLibraryW(L"C:\\Program Files\\Test\\Pinned.dll");
  ASSERT_NE(m, nullptr);
  HMODULE pinned = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, L"pinned", &pinned));
  EXPECT_EQ(pinned, m);
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_EQ(GetModuleHandleW(L"Pinned.dll"), m);
  FARPROC tag = GetProcAddress(m, "plx_plain_module_tag");
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(call(tag), 5);
}

TEST_F(Modules, LoadLibrarySearchAndErrors) {
  install_file(machine(), PLX_TEST_PLAIN_MODULE, "Windows\\System32\\AcsSys.dll");
  install_file(machine(), PLX_TEST_PLAIN_MODULE, "Windows\\System32\\NoExt");
  std::ofstream(machine().host_c("Program Files\\Test\\Notes.dll")) << "not a library";

  HMODULE sys = LoadLibraryW(L"acssys");
  ASSERT_NE(sys, nullptr);
  wchar_t buf[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(sys, buf, MAX_PATH), 0u);
  EXPECT_STREQ(buf, L"C:\\Windows\\System32\\AcsSys.dll");
  HMODULE no_ext = LoadLibraryW(L"NoExt.");
  EXPECT_NE(no_ext, nullptr);

  struct row {
    LPCWSTR name;
    DWORD error;
  };
  const row rows[] = {
      {L"NoExt", ERROR_MOD_NOT_FOUND},  // ".dll" appended
      {L"C:\\Program Files\\Test\\Missing.dll", ERROR_MOD_NOT_FOUND},
      {L"C:\\No\\Such\\Folder\\x.dll", ERROR_MOD_NOT_FOUND},
      {L"C:\\Program Files\\Test\\Notes.dll", ERROR_BAD_EXE_FORMAT},
      {L"C:\\Program Files\\Test", ERROR_MOD_NOT_FOUND},
      {L"", ERROR_MOD_NOT_FOUND},
  };
  for (const auto& r : rows) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(r.name), nullptr) << r.name;
    EXPECT_EQ(GetLastError(), r.error) << r.name;
  }
  EXPECT_EQ(LoadLibraryExW(k_core, reinterpret_cast<HANDLE>(4), 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(FreeLibrary(sys));
  EXPECT_TRUE(FreeLibrary(no_ext));
}

TEST_F(Modules, DataFileModulesServeResourcesOnly) {
  struct row {
    DWORD flags;
    ULONG_PTR tag;
  };
  for (const row r : {row{LOAD_LIBRARY_AS_DATAFILE, 1}, row{LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE, 1},
                      row{LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE, 2}}) {
    HMODULE m = LoadLibraryExW(k_core, nullptr, r.flags);
    ASSERT_NE(m, nullptr) << r.flags;
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(m) & 3, r.tag) << r.flags;
    // Not loaded as code: no exports, no module name, not found by name.
    EXPECT_EQ(GetProcAddress(m, "_AcsX@16"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    wchar_t buf[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameW(m, buf, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(GetModuleHandleW(L"AcsCore.dll"), nullptr);
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_FALSE(FreeLibrary(m));
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  }
  // A data-file load of a module that is loaded as code shares the loaded module.
  HMODULE code = load_core();
  HMODULE data = LoadLibraryExW(k_core, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  EXPECT_EQ(data, code);
  FreeLibrary(data);
  FreeLibrary(code);
}

}  // namespace
