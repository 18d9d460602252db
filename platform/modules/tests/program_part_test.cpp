// A shared library that carries the program-part marker belongs to the program that links it: addresses in
// it name the main program (its resources, its file); a library loaded as a module still names itself.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/errors.h"
#include "platform/memory/memory_regions.h"
#include "platform/modules/modules.h"
#include "platform/modules/resources.h"
#include "platform/modules/tests/modules/installed_module.h"
#include "tests/support/machine_fixture.h"

extern "C" int plx_part_library_tag();

namespace {

class ProgramPart : public plx::testing::machine_test {};

HMODULE module_of(const void* address) {
  HMODULE module = nullptr;
  EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 static_cast<LPCWSTR>(address), &module))
      << GetLastError();
  return module;
}

std::wstring file_of(HMODULE module) {
  wchar_t path[1024] = {};
  const DWORD n = GetModuleFileNameW(module, path, 1024);
  return std::wstring(path, n);
}

TEST_F(ProgramPart, ItsAddressesNameTheProgramItsResourcesAndItsFile) {
  ASSERT_EQ(plx_part_library_tag(), 9);
  const HMODULE program = GetModuleHandleW(nullptr);
  const HMODULE found = module_of(reinterpret_cast<const void*>(&plx_part_library_tag));
  EXPECT_EQ(found, program);
  EXPECT_EQ(file_of(found), file_of(nullptr));
  MEMORY_BASIC_INFORMATION info{};
  ASSERT_EQ(VirtualQuery(reinterpret_cast<const void*>(&plx_part_library_tag), &info, sizeof info), sizeof info);
  EXPECT_EQ(info.AllocationBase, program);
  EXPECT_EQ(info.Type, MEM_IMAGE);
  // The program's own string table, found through the handle the part's address gave.
  wchar_t text[64] = {};
  EXPECT_EQ(LoadStringW(found, 7, text, 64), 16);
  EXPECT_EQ(std::wstring(text), L"From the program");
  // Its plain symbols are no exports of the program, as those of a static copy are none.
  EXPECT_EQ(GetProcAddress(program, "plx_part_library_tag"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
}

TEST_F(ProgramPart, ALoadedModuleStillNamesItself) {
  plx::testing::install_file(machine(), PLX_TEST_CORE_MODULE, "Program Files\\Test\\AcsCore.dll");
  const HMODULE core = LoadLibraryW(L"C:\\Program Files\\Test\\AcsCore.dll");
  ASSERT_NE(core, nullptr) << GetLastError();
  const FARPROC exported = GetProcAddress(core, "AcsInit");
  ASSERT_NE(exported, nullptr);
  EXPECT_EQ(module_of(reinterpret_cast<const void*>(exported)), core);
  EXPECT_TRUE(FreeLibrary(core));
}

}  // namespace
