// Test peer: changes names in folders of the machine, in the order given, and exits with 0 or the 1-based number
// of the operation that failed. Operations: "create <path>" (a new empty file), "move <from> <to>",
// "delete <path>", "mkdir <path>", "rmdir <path>".
#include <string>

#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"

namespace {

bool create(const wchar_t* path) {
  const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int operation = 0;
  for (int i = 1; i < argc; ++i) {
    ++operation;
    const std::wstring op = argv[i];
    const int operands = op == L"move" ? 2 : 1;
    if (i + operands >= argc) return operation;
    const wchar_t* a = argv[i + 1];
    bool ok = false;
    if (op == L"create") ok = create(a);
    if (op == L"move") ok = MoveFileExW(a, argv[i + 2], 0);
    if (op == L"delete") ok = DeleteFileW(a);
    if (op == L"mkdir") ok = CreateDirectoryW(a, nullptr);
    if (op == L"rmdir") ok = RemoveDirectoryW(a);
    if (!ok) return operation;
    i += operands;
  }
  return 0;
}
