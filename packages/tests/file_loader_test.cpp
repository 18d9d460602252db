#include "packages/files/file_loader.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "packages/sfx/sfx_reader.h"
#include "packages/sfx/sfx_writer.h"
#include "packages/tests/test_files.h"
#include "platform/processes/processes.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

using PkgReader::FileLoader;
using PkgReader::FileMapping;

int CodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const exceptions::error& e) {
    return e.code();
  }
  return 0;
}

class FileLoaderTest : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    SfxWriterInput input;
    input.stub = {'M', 'Z', 0, 0};
    SfxWriterFile file;
    file.name = L"a.txt";
    file.stored = {'h', 'i'};
    input.files.push_back(file);
    bytes_ = BuildSfxContainer(input);
    test::WriteFileBytes(L"C:\\setup.exe", bytes_);
  }
  std::vector<std::uint8_t> bytes_;
};

// The simulated machine names no file-backed mappings, so the stub's side cannot be shown here; the child's
// side refuses a mapping that does not exist.
TEST_F(FileLoaderTest, AMappingContextWithoutItsMappingIsRefused) {
  EXPECT_EQ(CodeOf([&] { FileMapping().LoadFromContext(L"00000000-0000-0000-0000-000000000000:5"); }),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(FileLoaderTest, AMappingSizeBeyondTheMappingIsRefused) {
  // A named mapping of one page as a stub would share it; the size in the context is the child's only word.
  const std::wstring guid = L"6F1C2D3E-0000-4000-8000-00000000A0B1";
  const struct {
    std::uint64_t claim;
    int code;
  } cases[] = {{4096, 0}, {12, 0}, {4097, ERROR_INVALID_PARAMETER}, {1ull << 40, ERROR_INVALID_PARAMETER}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.claim);
    const std::wstring context = guid + L":" + std::to_wstring(c.claim);
    const HANDLE shared =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, (L"Local\\" + context).c_str());
    ASSERT_NE(shared, nullptr);
    FileMapping child;
    EXPECT_EQ(CodeOf([&] { child.LoadFromContext(context); }), c.code);
    if (c.code == 0) {
      EXPECT_EQ(child.size(), c.claim);
    }
    CloseHandle(shared);
  }
}

TEST_F(FileLoaderTest, AFileHandleIsHandedOverByItsValue) {
  FileLoader stub;
  const std::wstring context = stub.LoadFromPath(L"C:\\setup.exe");
  EXPECT_EQ(context.substr(0, context.find(L':')), std::to_wstring(GetCurrentProcessId()));
  // The child adopts a handle of its own (inherited there; duplicated here, as both live in one process).
  HANDLE copy = nullptr;
  const HANDLE original = reinterpret_cast<HANDLE>(std::stoull(context.substr(context.find(L':') + 1)));
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  FileLoader child;
  child.LoadFromContext(L"99999:" + std::to_wstring(reinterpret_cast<std::uintptr_t>(copy)));
  EXPECT_EQ(child.size(), bytes_.size());
  const auto block = child.reader()->Read(2, 0, true);
  EXPECT_TRUE(block.owned());
  EXPECT_EQ(block.data()[0], 'M');
  EXPECT_THROW(child.reader()->Read(1, bytes_.size(), true), exceptions::error);
  EXPECT_EQ(CodeOf([] { FileLoader().LoadFromContext(L"1234"); }), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CodeOf([] { FileLoader().LoadFromPath(L"C:\\missing.exe"); }), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace plx::mervik
