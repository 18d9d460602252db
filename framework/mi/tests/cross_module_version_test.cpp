// A module whose implementation lies in another module file: the wrong-version text names both files.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/mi/module_interface.h"
#include "framework/mi/tests/modules/answer_module.h"
#include "framework/mi/wrong_ifc_version.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/modules/tests/modules/installed_module.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"

namespace {

HMODULE g_library = nullptr;

std::shared_ptr<plx::test::IAnswerModule> create_from_library() {
  auto create = reinterpret_cast<plx::test::create_answer_module>(
      reinterpret_cast<void (*)()>(GetProcAddress(g_library, "CreateAnswerModule")));
  if (create == nullptr) throw plx::exceptions::error(static_cast<int>(GetLastError()), "no CreateAnswerModule");
  std::unique_ptr<std::shared_ptr<plx::test::IAnswerModule>> made(create());
  // The accessor keeps only a weak reference: the module lives as long as its creator holds it, as a module
  // wrapper singleton does.
  static std::shared_ptr<plx::test::IAnswerModule> kept;
  kept = *made;
  return kept;
}

using access = plx::mi::ModuleInterface<plx::test::IAnswerModule, &create_from_library>;

std::string module_path(HMODULE module) {
  std::wstring path(4096, L'\0');
  path.resize(GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())));
  return plx::platform::to_utf8(path);
}

using CrossModuleVersion = plx::testing::machine_test;

TEST_F(CrossModuleVersion, TextNamesTheCallersAndTheImplementationsModule) {
  plx::testing::install_file(machine(), PLX_TEST_ANSWER_MODULE, "Program Files\\Test\\answer_module.dll");
  g_library = LoadLibraryW(L"C:\\Program Files\\Test\\answer_module.dll");
  ASSERT_NE(g_library, nullptr) << GetLastError();

  const std::string caller = module_path(nullptr);
  const std::string implementation = module_path(g_library);
  ASSERT_NE(caller, implementation);
  const std::string expected = "Wrong interface version implemented.\nModule: " + caller +
                               "\n:\n\tInterface: plx::test::IAnswerModule\n\tVersion: 3\nModule: " +
                               implementation +
                               "\n:\n\tImplementation: plx::test::impl::AnswerModule\n\tVersion: 2";
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      access().Acquire();
      FAIL() << "a version-2 module was accepted";
    } catch (const plx::WrongIfcVersion& e) {
      EXPECT_EQ(e.what(), expected);
    }
  }
}

}  // namespace
